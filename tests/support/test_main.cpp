// The main of every test program: the tests run in a fresh folder of their
// own under the system's temporary folder, removed when they end, so that a
// test program started from anywhere (a source tree included) leaves
// nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* base = getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/vorlix-test.XXXXXX";
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || !mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) {
        perror("vorlix test: no temporary folder");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    // Children the tests started have ended or been killed by now.
    if (chdir(cwd) != 0)
        perror("vorlix test: back to the starting folder");
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return result;
}
