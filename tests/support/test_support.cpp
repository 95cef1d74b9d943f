#include "support/test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

std::string MakeTempDir(const std::string& stem)
{
    static int serial = 0;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return "";
    std::string dir = std::string(cwd) + "/" + stem + "." + std::to_string(getpid()) + "." + std::to_string(serial++);
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (system(command.c_str()) != 0)
        return "";
    return dir;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static ChildResult WaitFor(pid_t pid, double timeoutSeconds)
{
    ChildResult result;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) {
                result.exited = true;
                result.exitCode = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result.signal = WTERMSIG(status);
            }
            return result;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double elapsed = double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9;
        if (elapsed > timeoutSeconds) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        usleep(5000);
    }
}

ChildResult RunInChild(const std::string& dir, void (*body)(void*), void* context, double timeoutSeconds)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0)
            _exit(111);
        body(context);
        _exit(0);
    }
    return WaitFor(pid, timeoutSeconds);
}

ChildResult RunCommand(const std::string& dir, const std::string& command, double timeoutSeconds,
                       std::string* output)
{
    std::string capture = dir + "/.command-output";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0)
            _exit(111);
        std::string full = "exec > " + ShellQuote(capture) + " 2>&1; " + command;
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(112);
    }
    ChildResult result = WaitFor(pid, timeoutSeconds);
    if (output)
        *output = ReadText(capture);
    return result;
}

ChildResult RunWaitingScript(const std::string& dir, const std::string& script, double timeoutSeconds,
                             std::string* output)
{
    std::string path = MakeTempDir("script") + "/drive.sh";
    std::string text = ". " + ShellQuote(SourceDir() + "/tests/support/waits.sh") + "\n" + script;
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    return RunCommand(dir, "exec bash " + ShellQuote(path), timeoutSeconds, output);
}

static std::string EnvOr(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

std::string DemoBinary() { return EnvOr("VORLIX_BIN", VORLIX_BINARY_DIR "/vorlix"); }
std::string SourceDir() { return EnvOr("VORLIX_SOURCE_DIR", VORLIX_SOURCE_DIR); }
std::string BinaryDir() { return EnvOr("VORLIX_BINARY_DIR", VORLIX_BINARY_DIR); }

std::string ShellQuote(const std::string& text)
{
    // A single quote closes the quotes, comes escaped, and opens them again.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

const std::string& SharedShowData()
{
    static const std::string* root = nullptr;
    if (!root) {
        std::string dir = MakeTempDir("shared-data");
        std::string output;
        ChildResult r = RunCommand(dir, ShellQuote(BinaryDir() + "/vorlix-data") + " make data", kStartLimitSeconds, &output);
        if (!r.exited || r.exitCode != 0) {
            fprintf(stderr, "vorlix-data make failed (%s):\n%s\n", Outcome(r).c_str(), output.c_str());
            dir.clear();
        }
        root = new std::string(dir);
    }
    return *root;
}

std::string RunDirWithShowData(const std::string& stem)
{
    std::string dir = MakeTempDir(stem);
    std::string link = "ln -s " + ShellQuote(SharedShowData() + "/data") + " " + ShellQuote(dir + "/data");
    if (SharedShowData().empty() || system(link.c_str()) != 0)
        return "";
    return dir;
}

