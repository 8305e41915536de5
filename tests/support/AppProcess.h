#pragma once

// The real burnboard executable as a user starts it: offscreen, with `home` as its HOME and
// nothing from the test's own assistant settings; killed at the end of its scope if it still runs.
#include <QString>

#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace burnboard::test {

class AppProcess {
public:
    explicit AppProcess(const QString& home) {
        std::vector<std::string> env;
        const auto dropped = [](const std::string& entry) {
            for (const char* name :
                 {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "CLAUDE_CONFIG_DIR=", "CODEX_HOME=",
                  "GEMINI_CLI_HOME=", "COPILOT_HOME=", "OPENCODE_DB=", "COPILOT_OTEL_FILE_EXPORTER_PATH=", "QWEN_HOME=",
                  "QWEN_RUNTIME_DIR=", "KIMI_SHARE_DIR=", "CLINE_DATA_DIR=", "CLINE_DIR=", "VSCODE_PORTABLE=",
                  "GOOSE_PATH_ROOT=", "QT_QPA_PLATFORM="})
                if (entry.rfind(name, 0) == 0)
                    return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!dropped(*e))
                env.emplace_back(*e);
        env.push_back("HOME=" + home.toStdString());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = BURNBOARD_EXECUTABLE;
        char* argv[] = {program, nullptr};
        if (posix_spawn(&m_pid, program, nullptr, nullptr, argv, envp.data()) != 0)
            m_pid = 0;
    }
    ~AppProcess() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

} // namespace burnboard::test
