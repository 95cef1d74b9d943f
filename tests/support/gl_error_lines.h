#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The "GL error in" lines a checked GL step writes to the log (a
// VORLIX_GL_CHECKS build checks every step): a test marks where the log in
// its working folder ends, draws, and fails on any such line written since.
class GlErrorLines {
public:
    void Mark() { from = Log().size(); }

    // Each line since Mark that reports a GL error, whole.
    std::string Since() const
    {
        std::string log = Log();
        std::string found;
        for (size_t at = log.find("GL error in ", from < log.size() ? from : log.size()); at != std::string::npos;
             at = log.find("GL error in ", at + 1)) {
            size_t end = log.find('\n', at);
            found += log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        }
        return found;
    }

private:
    static std::string Log()
    {
        std::ifstream file("demo.log", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    size_t from = 0;
};
