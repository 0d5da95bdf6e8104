// Where DLLs that are loaded by name come from. By default Windows looks in
// the program's own directory first, and a launcher runs from wherever it
// was downloaded to; a DLL planted there by a web page would run inside it,
// also inside the elevated copy.
#pragma once

namespace drovanix::windows {

// Makes the system directory the only place that DLLs loaded by name come
// from: the process's own loads and those that Windows' code makes on its
// behalf later (the elevation request, COM, the known-folder lookup). The
// first thing a program does; KnownDLLs, the only static imports, are
// never looked up in the program's directory anyway.
void loadDllsOnlyFromSystemDirectory();

}  // namespace drovanix::windows
