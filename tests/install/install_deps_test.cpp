// scripts/install-deps.sh while another package manager holds the locks (on
// a fresh desktop, the system's unattended upgrades in its first minutes):
// it once failed at once with "Could not get lock". apt is pointed at a
// package database of the test's own (APT_CONFIG, read after the system's
// settings), whose locks a stand-in package manager holds, so the
// machine's own packages are never touched; that database knows no
// package, so the script ends refused once it is past the locks.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "support/test_support.h"

namespace {

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(InstallDeps, WaitsForAnotherPackageManagerToLetGoOfItsLocks)
{
    // Not as root, the script runs apt-get through sudo, which would not pass
    // APT_CONFIG on: apt would work on the machine's own packages.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: install-deps.sh would call sudo apt-get on the machine's own packages";
    std::string dir = MakeTempDir("apt");
    // Every folder apt writes to is the test's own, and the system's hooks
    // (which clean the real cache) are left out.
    std::string script =
        "mkdir -p admin lists/partial cache/archives/partial log state parts && touch admin/status\n"
        "cat > apt.conf <<EOF\n"
        "Dir::State \"$PWD/state\";\n"
        "Dir::State::status \"$PWD/admin/status\";\n"
        "Dir::State::Lists \"$PWD/lists\";\n"
        "Dir::Cache \"$PWD/cache\";\n"
        "Dir::Log \"$PWD/log\";\n"
        "Dir::Etc::sourcelist \"/dev/null\";\n"
        "Dir::Etc::sourceparts \"$PWD/parts\";\n"
        "#clear APT::Update::Pre-Invoke;\n"
        "#clear APT::Update::Post-Invoke;\n"
        "#clear APT::Update::Post-Invoke-Success;\n"
        "#clear DPkg::Pre-Invoke;\n"
        "#clear DPkg::Post-Invoke;\n"
        "#clear DPkg::Pre-Install-Pkgs;\n"
        "EOF\n"
        "export APT_CONFIG=$PWD/apt.conf\n"
        "hold=" + ShellQuote(VORLIX_HOLD_LOCK) + "\n"
        // One holds the package lists' lock (apt-get update), the other the
        // package database's (apt-get install).
        "$hold lists/lock > lists-held.txt & lists=$!\n"
        "$hold admin/lock-frontend > admin-held.txt & admin=$!\n"
        "trap 'kill $lists $admin 2> /dev/null' EXIT\n"
        "wait_until $step_limit 'the locks held' eval 'log_has held 1 lists-held.txt && log_has held 1 admin-held.txt' "
        "|| exit 3\n"
        "bash " + ShellQuote(SourceDir() + "/scripts/install-deps.sh") + " > said.txt 2>&1 & script=$!\n"
        // Each wait gives up as soon as the script has ended.
        "says() { wait_until $step_limit \"$1\" eval \"log_has '$2' 1 said.txt || ended $script\" && "
        "{ log_has \"$2\" 1 said.txt || { echo \"the script ended before $1\"; false; }; }; }\n"
        "says 'the script saying it waits' 'install-deps: waiting' || exit 4\n"
        "kill $lists\n"
        "says 'apt-get install saying it waits' 'Waiting for cache lock' || exit 5\n"
        "kill $admin\n"
        "wait_until $step_limit 'the script ending' ended $script || exit 6\n"
        "wait $script; echo \"exit $?\"\n";
    std::string seen;
    ChildResult r = RunWaitingScript(dir, script, 4 * kStepLimitSeconds, &seen);
    std::string said = ReadText(dir + "/said.txt");
    ASSERT_EQ(0, r.exitCode) << Outcome(r) << "\n" << seen << "\nthe script said:\n" << said;
    // The script's own line, naming the lock and the limit.
    EXPECT_TRUE(Has(said, "install-deps: waiting for another package manager to let go of its lock, at most 600 s "
                          "(Could not get lock /"))
        << said;
    EXPECT_TRUE(Has(said, "/lists/lock. It is held by process ")) << said;
    // Past both locks: the test's database knows none of the packages.
    EXPECT_TRUE(Has(said, "Unable to locate package")) << said;
    EXPECT_FALSE(Has(said, "E: Could not get lock")) << said;
    EXPECT_FALSE(Has(said, "Unable to acquire")) << said;
    EXPECT_FALSE(Has(said, "Unable to lock directory")) << said;
    EXPECT_TRUE(Has(seen, "exit 100")) << seen;
}

} // namespace
