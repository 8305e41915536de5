#include "SourceExplanations.h"

namespace burnboard {

QString sourceExplanation(CodingApp app) {
    if (!app.known())
        return QStringLiteral("%1 is counted by a newer version of Burnboard on a friend's computer.")
            .arg(rawValue(app));
    switch (*app.known()) {
    case CodingApp::Known::cursor:
        return QStringLiteral(
            "Cursor connects through the Cursor Admin API when the user provides an Enterprise/Admin "
            "API key. The key stays in the system keyring; Burnboard syncs only aggregate token counts.");
    case CodingApp::Known::claudeCode:
        return QStringLiteral("Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. "
                              "Prompts, file names, code, and raw logs are not stored or synced.");
    case CodingApp::Known::codex:
        return QStringLiteral("Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. "
                              "No raw logs leave this computer.");
    case CodingApp::Known::geminiCli:
        return QStringLiteral("Gemini CLI auto-scans ~/.gemini/tmp/*/chats session files (or $GEMINI_CLI_HOME) for "
                              "the token counts of each answer. Prompts and code are not stored or synced.");
    case CodingApp::Known::openCode:
        return QStringLiteral("OpenCode auto-reads ~/.local/share/opencode/opencode.db read-only (or $OPENCODE_DB) "
                              "and its older storage folder for the token counts of each step. "
                              "No raw logs leave this computer.");
    case CodingApp::Known::copilotCli:
        return QStringLiteral("Copilot CLI auto-scans ~/.copilot/session-state (or $COPILOT_HOME) for the usage "
                              "records of each model call, and its trace export where enabled. Prompts and code are "
                              "not stored or synced.");
    case CodingApp::Known::amp:
        return QStringLiteral("Amp auto-scans ~/.local/share/amp/threads (or $XDG_DATA_HOME/amp) for the usage of each "
                              "answer in the threads this computer keeps. No raw logs leave this computer.");
    case CodingApp::Known::qwenCode:
        return QStringLiteral("Qwen Code auto-scans the chats under ~/.qwen (or $QWEN_HOME and $QWEN_RUNTIME_DIR) for "
                              "the token counts of each model call. Prompts and code are not stored or synced.");
    case CodingApp::Known::kimiCli:
        return QStringLiteral("Kimi CLI auto-scans the wire.jsonl files of ~/.kimi/sessions (or $KIMI_SHARE_DIR) for "
                              "the token usage of each step. No raw logs leave this computer.");
    case CodingApp::Known::cline:
        return QStringLiteral("Cline auto-scans its task folders in VS Code's storage (and ~/.cline/data) for the "
                              "token counts of each API request. Prompts and code are not stored or synced.");
    case CodingApp::Known::rooCode:
        return QStringLiteral("Roo Code auto-scans its task folders in VS Code's storage for the token counts of "
                              "each API request. Prompts and code are not stored or synced.");
    case CodingApp::Known::kiloCode:
        return QStringLiteral("Kilo Code auto-scans its task folders in VS Code's storage, and Kilo Code 7's "
                              "database (~/.local/share/kilo), for the token counts of each API request. Prompts "
                              "and code are not stored or synced.");
    case CodingApp::Known::factoryDroid:
        return QStringLiteral("Factory Droid auto-scans the session settings under ~/.factory/sessions for each "
                              "session's running token count, and counts what it grew by. No raw logs leave this "
                              "computer.");
    case CodingApp::Known::zed:
        return QStringLiteral("Zed auto-scans its agent threads database (~/.local/share/zed/threads) for each "
                              "thread's running token count, and counts what it grew by. Prompts and code are not "
                              "stored or synced.");
    case CodingApp::Known::goose:
        return QStringLiteral("Goose auto-scans its sessions database (~/.local/share/goose/sessions, or "
                              "$GOOSE_PATH_ROOT) for each session's running token count, and counts what it grew by. "
                              "No raw logs leave this computer.");
    }
    return {};
}

} // namespace burnboard
