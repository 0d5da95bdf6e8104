# Writes the stand-in installer package: the compound-file signature that
# every Windows Installer package begins with, and a marker. The launcher
# never looks inside the package, so nothing more is needed.
#   cmake -DOUTPUT=<file> -P write_msi.cmake
string(ASCII 208 207 17 224 161 177 26 225 signature)
file(WRITE "${OUTPUT}" "${signature}drovanix stand-in installer package\n")
