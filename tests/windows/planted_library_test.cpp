// The check behind the tests that run a launcher beside planted libraries:
// a program that loads system libraries by their bare names, leaving the
// search as it is, loads every planted marker, and their log says so. Were
// the overrides or the markers broken, a launcher would load none of them
// whatever it did.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/launcher_run.h"
#include "tests/windows/planted_libraries.h"
#include "tests/windows/scratch_directory.h"
#include "tests/windows/test_programs.h"

namespace drovanix::wintest {
namespace {

TEST(PlantedLibraries, AreEachLoadedByAProgramThatSearchesItsOwnDirectoryFirst) {
  ScratchDirectory scratch;
  const std::wstring program = scratch.path() + L"\\load-by-name.exe";
  ASSERT_TRUE(writeWholeFile(program, readWholeFile(loadByNameProgram())));
  const PlantedLibraries planted(scratch.path(), L"load-by-name.exe", scratch.path() + L"\\loads.log");

  EXPECT_EQ(runProgram(program, planted.environment()), 0u);

  EXPECT_EQ(planted.loadedNames(), PlantedLibraries::plantedNames());
}

}  // namespace
}  // namespace drovanix::wintest
