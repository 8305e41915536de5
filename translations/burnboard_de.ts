<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Assistant</name>
    <message>
        <source>Amp auto-scans ~/.local/share/amp/threads (or $XDG_DATA_HOME/amp) for the usage of each answer in the threads this computer keeps. No raw logs leave this computer.</source>
        <translation>Für Amp durchsucht Burnboard automatisch ~/.local/share/amp/threads (oder $XDG_DATA_HOME/amp) nach der Nutzung jeder Antwort in den Threads, die dieser Computer speichert. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Amp local threads were not detected.</source>
        <translation>Keine lokalen Threads von Amp gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Amp local threads. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Threads von Amp verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Claude Code auto-scans ~/.claude/projects on this computer for explicit token fields. Prompts, file names, code, and raw logs are not stored or synced.</source>
        <translation>Für Claude Code durchsucht Burnboard automatisch ~/.claude/projects auf diesem Computer nach expliziten Token-Feldern. Prompts, Dateinamen, Code und rohe Logs werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Claude Code local project logs were not detected.</source>
        <translation>Keine lokalen Projekt-Logs von Claude Code gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Claude Code local logs. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Logs von Claude Code verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Cline auto-scans its task folders in VS Code&apos;s storage (and ~/.cline/data) for the token counts of each API request. Prompts and code are not stored or synced.</source>
        <translation>Für Cline durchsucht Burnboard automatisch dessen Aufgabenordner im Speicher von VS Code (und ~/.cline/data) nach den Token-Zahlen jeder API-Anfrage. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Cline tasks were not detected.</source>
        <translation>Keine Aufgaben von Cline gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Cline tasks. No upload or file selection needed.</source>
        <translation>Automatisch mit den Aufgaben von Cline verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Codex auto-scans local ~/.codex/sessions logs for explicit token usage events. No raw logs leave this computer.</source>
        <translation>Für Codex durchsucht Burnboard automatisch die lokalen Logs in ~/.codex/sessions nach expliziten Ereignissen zur Token-Nutzung. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Codex local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Codex gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Codex local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Codex verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Copilot CLI auto-scans ~/.copilot/session-state (or $COPILOT_HOME) for the usage records of each model call, and its trace export where enabled. Prompts and code are not stored or synced.</source>
        <translation>Für Copilot CLI durchsucht Burnboard automatisch ~/.copilot/session-state (oder $COPILOT_HOME) nach den Nutzungsdaten jedes Modellaufrufs, dazu den Trace-Export, falls aktiviert. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Copilot CLI local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Copilot CLI gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Copilot CLI local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Copilot CLI verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Cursor connects through the Cursor Admin API when the user provides an Enterprise/Admin API key. The key stays in the system keyring; Burnboard syncs only aggregate token counts.</source>
        <translation>Cursor wird über die Cursor Admin API verbunden, wenn du einen Enterprise-/Admin-API-Schlüssel angibst. Der Schlüssel bleibt im Schlüsselbund des Systems; Burnboard synchronisiert nur Token-Summen.</translation>
    </message>
    <message>
        <source>Connect a Cursor Enterprise/Admin API key to fetch exact token usage locally. Personal Cursor accounts do not currently expose a token API.</source>
        <translation>Verbinde einen Enterprise-/Admin-API-Schlüssel von Cursor, um die genaue Token-Nutzung lokal abzurufen. Persönliche Cursor-Konten bieten derzeit keine Token-API.</translation>
    </message>
    <message>
        <source>Connected with Cursor Admin API. API key is stored only in the system keyring.</source>
        <translation>Mit der Cursor Admin API verbunden. Der API-Schlüssel wird nur im Schlüsselbund des Systems gespeichert.</translation>
    </message>
    <message>
        <source>Factory Droid auto-scans the session settings under ~/.factory/sessions for each session&apos;s running token count, and counts what it grew by. No raw logs leave this computer.</source>
        <translation>Für Factory Droid durchsucht Burnboard automatisch die Sitzungseinstellungen unter ~/.factory/sessions nach der laufenden Token-Summe jeder Sitzung und zählt deren Zuwachs. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Factory Droid local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Factory Droid gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Factory Droid local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Factory Droid verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Gemini CLI auto-scans ~/.gemini/tmp/*/chats session files (or $GEMINI_CLI_HOME) for the token counts of each answer. Prompts and code are not stored or synced.</source>
        <translation>Für Gemini CLI durchsucht Burnboard automatisch die Sitzungsdateien in ~/.gemini/tmp/*/chats (oder $GEMINI_CLI_HOME) nach den Token-Zahlen jeder Antwort. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Gemini CLI local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Gemini CLI gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Gemini CLI local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Gemini CLI verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Goose auto-scans its sessions database (~/.local/share/goose/sessions, or $GOOSE_PATH_ROOT) for each session&apos;s running token count, and counts what it grew by. No raw logs leave this computer.</source>
        <translation>Für Goose durchsucht Burnboard automatisch dessen Sitzungsdatenbank (~/.local/share/goose/sessions oder $GOOSE_PATH_ROOT) nach der laufenden Token-Summe jeder Sitzung und zählt deren Zuwachs. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Goose local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Goose gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Goose local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Goose verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Kilo Code auto-scans its task folders in VS Code&apos;s storage, and Kilo Code 7&apos;s database (~/.local/share/kilo), for the token counts of each API request. Prompts and code are not stored or synced.</source>
        <translation>Für Kilo Code durchsucht Burnboard automatisch dessen Aufgabenordner im Speicher von VS Code sowie die Datenbank von Kilo Code 7 (~/.local/share/kilo) nach den Token-Zahlen jeder API-Anfrage. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Kilo Code tasks were not detected.</source>
        <translation>Keine Aufgaben von Kilo Code gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Kilo Code tasks. No upload or file selection needed.</source>
        <translation>Automatisch mit den Aufgaben von Kilo Code verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Kimi CLI auto-scans the wire.jsonl files of ~/.kimi/sessions (or $KIMI_SHARE_DIR) for the token usage of each step. No raw logs leave this computer.</source>
        <translation>Für Kimi CLI durchsucht Burnboard automatisch die Dateien wire.jsonl unter ~/.kimi/sessions (oder $KIMI_SHARE_DIR) nach der Token-Nutzung jedes Schritts. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>Kimi CLI local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Kimi CLI gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Kimi CLI local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Kimi CLI verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>OpenCode auto-reads ~/.local/share/opencode/opencode.db read-only (or $OPENCODE_DB) and its older storage folder for the token counts of each step. No raw logs leave this computer.</source>
        <translation>Für OpenCode öffnet Burnboard automatisch ~/.local/share/opencode/opencode.db (oder $OPENCODE_DB) schreibgeschützt und liest dort sowie im älteren Speicherordner die Token-Zahlen jedes Schritts. Rohe Logs bleiben auf diesem Computer.</translation>
    </message>
    <message>
        <source>OpenCode local data was not detected.</source>
        <translation>Keine lokalen Daten von OpenCode gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to OpenCode local data. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Daten von OpenCode verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>pi auto-scans its sessions in ~/.pi/agent/sessions (or $PI_CODING_AGENT_DIR and $PI_CODING_AGENT_SESSION_DIR) for the token usage of each model call. Prompts and code are not stored or synced.</source>
        <translation>Für pi durchsucht Burnboard automatisch dessen Sitzungen in ~/.pi/agent/sessions (oder $PI_CODING_AGENT_DIR und $PI_CODING_AGENT_SESSION_DIR) nach der Token-Nutzung jedes Modellaufrufs. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>pi local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von pi gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to pi local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von pi verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Qwen Code auto-scans the chats under ~/.qwen (or $QWEN_HOME and $QWEN_RUNTIME_DIR) for the token counts of each model call. Prompts and code are not stored or synced.</source>
        <translation>Für Qwen Code durchsucht Burnboard automatisch die Chats unter ~/.qwen (oder $QWEN_HOME und $QWEN_RUNTIME_DIR) nach den Token-Zahlen jedes Modellaufrufs. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Qwen Code local sessions were not detected.</source>
        <translation>Keine lokalen Sitzungen von Qwen Code gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Qwen Code local sessions. No upload or file selection needed.</source>
        <translation>Automatisch mit den lokalen Sitzungen von Qwen Code verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Roo Code auto-scans its task folders in VS Code&apos;s storage for the token counts of each API request. Prompts and code are not stored or synced.</source>
        <translation>Für Roo Code durchsucht Burnboard automatisch dessen Aufgabenordner im Speicher von VS Code nach den Token-Zahlen jeder API-Anfrage. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Roo Code tasks were not detected.</source>
        <translation>Keine Aufgaben von Roo Code gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Roo Code tasks. No upload or file selection needed.</source>
        <translation>Automatisch mit den Aufgaben von Roo Code verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
    <message>
        <source>Zed auto-scans its agent threads database (~/.local/share/zed/threads) for each thread&apos;s running token count, and counts what it grew by. Prompts and code are not stored or synced.</source>
        <translation>Für Zed durchsucht Burnboard automatisch die Datenbank der Agent-Threads (~/.local/share/zed/threads) nach der laufenden Token-Summe jedes Threads und zählt deren Zuwachs. Prompts und Code werden weder gespeichert noch synchronisiert.</translation>
    </message>
    <message>
        <source>Zed agent threads were not detected.</source>
        <translation>Keine Agent-Threads von Zed gefunden.</translation>
    </message>
    <message>
        <source>Auto-connected to Zed&apos;s agent threads. No upload or file selection needed.</source>
        <translation>Automatisch mit den Agent-Threads von Zed verbunden. Kein Upload und keine Dateiauswahl nötig.</translation>
    </message>
</context>
<context>
    <name>BoardHost</name>
    <message>
        <source>burnboard-server is not installed (the burnboard-server package).</source>
        <translation>burnboard-server ist nicht installiert (Paket burnboard-server).</translation>
    </message>
    <message>
        <source>Could not make the folder %1.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>No free port from %1 on %2.</source>
        <extracomment>%1 is the first port number tried, %2 a network address</extracomment>
        <translation>Kein freier Port ab %1 auf %2.</translation>
    </message>
    <message>
        <source>Could not write the service %1.</source>
        <translation>Der Dienst %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>systemd did not start %1.</source>
        <translation>systemd hat %1 nicht gestartet.</translation>
    </message>
    <message>
        <source>Could not start %1.</source>
        <translation>%1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The server did not start on %1.</source>
        <translation>Der Server ist auf %1 nicht gestartet.</translation>
    </message>
</context>
<context>
    <name>HandlePreview</name>
    <message>
        <source>A handle needs at least one letter or digit.</source>
        <translation>Ein Nutzername braucht mindestens einen Buchstaben oder eine Ziffer.</translation>
    </message>
    <message>
        <source>You will be @</source>
        <extracomment>Followed by the handle the typed name becomes</extracomment>
        <translation>Du heißt dann @</translation>
    </message>
    <message>
        <source> (handles have at most %1 characters)</source>
        <translation> (Nutzernamen haben höchstens %1 Zeichen)</translation>
    </message>
    <message>
        <source> (spaces and symbols are left out)</source>
        <translation> (Leer- und Sonderzeichen werden weggelassen)</translation>
    </message>
</context>
<context>
    <name>JoinPrompt</name>
    <message>
        <source>the friend who sent it</source>
        <extracomment>Stands for the inviter in the questions about joining when their handle is not known</extracomment>
        <translation>die Person, die dir den Link geschickt hat</translation>
    </message>
    <message>
        <source>This is your own invite link.</source>
        <translation>Das ist dein eigener Einladungslink.</translation>
    </message>
    <message>
        <source>Send it to friends: it opens your board in their Burnboard.</source>
        <translation>Schick ihn an Freunde: Er öffnet deine Rangliste in ihrem Burnboard.</translation>
    </message>
    <message>
        <source>You and %1 are already friends.</source>
        <translation>Du und %1 seid schon befreundet.</translation>
    </message>
    <message>
        <source>Send %1 a friend request?</source>
        <translation>Freundschaftsanfrage an %1 senden?</translation>
    </message>
    <message>
        <source>%1 invited you on %2, the server you already use.</source>
        <translation>Auf %2, dem Server, den du schon nutzt, hat dich %1 eingeladen.</translation>
    </message>
    <message>
        <source>Send Request</source>
        <translation>Anfrage senden</translation>
    </message>
    <message>
        <source>Join %1 on %2?</source>
        <translation>Auf %2 gegen %1 antreten?</translation>
    </message>
    <message>
        <source>Your board moves to %1: %2 gets a friend request, and your totals count there from now on.</source>
        <translation>Deine Rangliste zieht auf %1 um, %2 bekommt eine Freundschaftsanfrage, und deine Summen zählen ab jetzt dort.</translation>
    </message>
    <message>
        <source>Join</source>
        <extracomment>Button: joins the friend&apos;s board</extracomment>
        <translation>Beitreten</translation>
    </message>
    <message>
        <source>the server you use now</source>
        <extracomment>Stands for the server in use in &quot;Your leaderboard moves from %1…&quot; when its host name is not known</extracomment>
        <translation>dem Server, den du gerade nutzt</translation>
    </message>
    <message>
        <source>Your leaderboard moves from %1 to %2 and %3 gets a friend request. Friends on %1 no longer show.</source>
        <translation>Deine Rangliste zieht von %1 auf %2 um, und %3 bekommt eine Freundschaftsanfrage. Freunde auf %1 siehst du dann nicht mehr.</translation>
    </message>
    <message>
        <source>Joining %1 on %2</source>
        <translation>Beitritt: %1 auf %2</translation>
    </message>
</context>
<context>
    <name>LeaderboardText</name>
    <message>
        <source>No usage yet</source>
        <translation>Noch keine Nutzung</translation>
    </message>
    <message>
        <source>+%1%2more%2%3</source>
        <extracomment>&quot;+2 more 1.5K&quot;: %1 the assistants left out, %2 a no-break space, %3 their tokens together</extracomment>
        <translation>+%1%2weitere%2%3</translation>
    </message>
    <message>
        <source>as of </source>
        <extracomment>Followed by the time, or the day and time, a friend&apos;s figure is from</extracomment>
        <translation>Stand </translation>
    </message>
</context>
<context>
    <name>OnboardingView</name>
    <message>
        <source>Cursor API connected</source>
        <translation>Cursor API verbunden</translation>
    </message>
</context>
<context>
    <name>QuitAction</name>
    <message>
        <source>Quit Burnboard</source>
        <translation>Burnboard beenden</translation>
    </message>
</context>
<context>
    <name>SourceBadge</name>
    <message>
        <source>Failed</source>
        <extracomment>Badge of a usage source whose last read failed</extracomment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Not checked yet</source>
        <translation>Noch nicht geprüft</translation>
    </message>
    <message>
        <source>Connected</source>
        <extracomment>Badge of a usage source that is read</extracomment>
        <translation>Verbunden</translation>
    </message>
</context>
<context>
    <name>SourceGroups</name>
    <message>
        <source>1 more, not found here</source>
        <translation>1 weitere, hier nicht gefunden</translation>
    </message>
    <message>
        <source>%1 more, not found here</source>
        <translation>%1 weitere, hier nicht gefunden</translation>
    </message>
</context>
<context>
    <name>StartAtLogin</name>
    <message>
        <source>Could not remove %1.</source>
        <translation>%1 konnte nicht entfernt werden.</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <extracomment>%1 is a file, %2 why it could not be written</extracomment>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>TrayTitle</name>
    <message>
        <source>1 friend request</source>
        <translation>1 Freundschaftsanfrage</translation>
    </message>
    <message>
        <source>%1 friend requests</source>
        <translation>%1 Freundschaftsanfragen</translation>
    </message>
    <message>
        <source> (Sample)</source>
        <extracomment>After a made-up figure of demo mode</extracomment>
        <translation> (Beispiel)</translation>
    </message>
</context>
<context>
    <name>UsageCards</name>
    <message>
        <source>Sample</source>
        <extracomment>Mark on a made-up figure of demo mode</extracomment>
        <translation>Beispiel</translation>
    </message>
</context>
<context>
    <name>burnboard::BackendField</name>
    <message>
        <source>None: this computer only</source>
        <translation>Keins: nur dieser Computer</translation>
    </message>
    <message>
        <source>Backend</source>
        <extracomment>The server the app sends its totals to</extracomment>
        <translation>Backend</translation>
    </message>
    <message>
        <source>Not encrypted: your id and totals travel in the clear.</source>
        <translation>Nicht verschlüsselt: Deine ID und Summen werden im Klartext übertragen.</translation>
    </message>
</context>
<context>
    <name>burnboard::ComputersSection</name>
    <message>
        <source>No upload yet</source>
        <translation>Noch kein Upload</translation>
    </message>
    <message>
        <source>Last upload just now</source>
        <translation>Letzter Upload gerade eben</translation>
    </message>
    <message>
        <source>Last upload %1 min ago</source>
        <translation>Letzter Upload vor %1 Min.</translation>
    </message>
    <message>
        <source>Last upload %1 h ago</source>
        <translation>Letzter Upload vor %1 Std.</translation>
    </message>
    <message>
        <source>Last upload yesterday</source>
        <translation>Letzter Upload gestern</translation>
    </message>
    <message>
        <source>Last upload on </source>
        <extracomment>Followed by a date</extracomment>
        <translation>Letzter Upload am </translation>
    </message>
    <message>
        <source>Computers</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Each computer of this profile sends its own totals; friends see the sum.</source>
        <translation>Jeder Computer dieses Profils sendet seine eigenen Summen; Freunde sehen die Gesamtsumme.</translation>
    </message>
    <message>
        <source>Only this computer so far.</source>
        <translation>Bisher nur dieser Computer.</translation>
    </message>
    <message>
        <source>Add another computer</source>
        <translation>Computer hinzufügen</translation>
    </message>
    <message>
        <source>Copy as link</source>
        <translation>Als Link kopieren</translation>
    </message>
    <message>
        <source>A link that names this server, to paste on the other computer</source>
        <translation>Ein Link, der diesen Server nennt, zum Einfügen auf dem anderen Computer</translation>
    </message>
    <message>
        <source>On the other computer, choose “I already have a profile” and type this code, or paste it as a link. It works once, for ten minutes.</source>
        <translation>Wähle auf dem anderen Computer „Ich habe schon ein Profil“ und gib diesen Code ein oder füge ihn als Link ein. Er gilt einmal und zehn Minuten lang.</translation>
    </message>
    <message>
        <source>on </source>
        <extracomment>Followed by the server&apos;s host name, beside a transfer code</extracomment>
        <translation>auf </translation>
    </message>
    <message>
        <source>This computer · </source>
        <translation>Dieser Computer · </translation>
    </message>
    <message>
        <source>Remove %1?</source>
        <translation>%1 entfernen?</translation>
    </message>
    <message>
        <source>Remove %1 from your profile?</source>
        <translation>%1 aus deinem Profil entfernen?</translation>
    </message>
    <message>
        <source>Its totals leave your board, and it can no longer send any. To count it again, add it with a new code.</source>
        <translation>Seine Summen verschwinden aus deiner Rangliste, und er kann keine mehr senden. Damit er wieder zählt, füge ihn mit einem neuen Code hinzu.</translation>
    </message>
    <message>
        <source>Remove</source>
        <extracomment>Button: removes a computer from the profile</extracomment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Computer name</source>
        <translation>Computername</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>%1 entfernen</translation>
    </message>
</context>
<context>
    <name>burnboard::CurrentUserCard</name>
    <message>
        <source>Rank</source>
        <extracomment>The user&apos;s place on the leaderboard</extracomment>
        <translation>Platz</translation>
    </message>
    <message>
        <source>Today</source>
        <extracomment>Title over the user&apos;s token total for the day</extracomment>
        <translation>Heute</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>Diese Woche</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Dieser Monat</translation>
    </message>
    <message>
        <source>%1 on this computer</source>
        <extracomment>%1 is a number of tokens</extracomment>
        <translation>%1 auf diesem Computer</translation>
    </message>
</context>
<context>
    <name>burnboard::CursorAPIKeyCard</name>
    <message>
        <source>Cursor Usage</source>
        <translation>Cursor-Nutzung</translation>
    </message>
    <message>
        <source>Connect your Cursor Admin API key to see exact token usage here.</source>
        <translation>Verbinde deinen Schlüssel für die Cursor Admin API, um hier die genaue Token-Nutzung zu sehen.</translation>
    </message>
    <message>
        <source>Key stays in the system keyring.</source>
        <translation>Der Schlüssel bleibt im Schlüsselbund des Systems.</translation>
    </message>
</context>
<context>
    <name>burnboard::CursorAPIKeyHelpView</name>
    <message>
        <source>How to find your Cursor API key</source>
        <translation>So findest du deinen Cursor-API-Schlüssel</translation>
    </message>
    <message>
        <source>Open dashboard</source>
        <translation>Dashboard öffnen</translation>
    </message>
    <message>
        <source>Open Cursor Dashboard</source>
        <translation>Cursor Dashboard öffnen</translation>
    </message>
    <message>
        <source>Go to %1 and sign in with the team account that uses Cursor.</source>
        <translation>Öffne %1 und melde dich mit dem Team-Konto an, das Cursor nutzt.</translation>
    </message>
    <message>
        <source>Go to Settings -&gt; Advanced</source>
        <translation>Zu Settings -&gt; Advanced gehen</translation>
    </message>
    <message>
        <source>In the team dashboard, open Settings, then scroll to Advanced.</source>
        <translation>Öffne im Team-Dashboard Settings und scrolle dann zu Advanced.</translation>
    </message>
    <message>
        <source>Create an Admin API key</source>
        <translation>Admin-API-Schlüssel erstellen</translation>
    </message>
    <message>
        <source>Find Admin API Keys, click Create New API Key, name it Burnboard, and copy it immediately.</source>
        <translation>Suche Admin API Keys, klicke auf Create New API Key, nenne ihn Burnboard und kopiere ihn sofort.</translation>
    </message>
    <message>
        <source>Paste it here</source>
        <translation>Hier einfügen</translation>
    </message>
    <message>
        <source>Admin API keys usually start with key_. Optional: add your Cursor account email to filter team usage to you.</source>
        <translation>Admin-API-Schlüssel beginnen meist mit key_. Optional: Gib die E-Mail-Adresse deines Cursor-Kontos an, um die Team-Nutzung auf dich zu filtern.</translation>
    </message>
    <message>
        <source>Only Cursor team admins can create Admin API keys. Personal Cursor accounts may not have this screen.</source>
        <translation>Nur Admins eines Cursor-Teams können Admin-API-Schlüssel erstellen. Bei persönlichen Cursor-Konten fehlt diese Seite eventuell.</translation>
    </message>
    <message>
        <source>Docs</source>
        <extracomment>Link to Cursor&apos;s documentation of its Admin API</extracomment>
        <translation>Doku</translation>
    </message>
</context>
<context>
    <name>burnboard::CursorKeyFields</name>
    <message>
        <source>Cursor Admin API key</source>
        <translation>Schlüssel für die Cursor Admin API</translation>
    </message>
    <message>
        <source>Paste Key</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Cursor account email, optional</source>
        <translation>E-Mail des Cursor-Kontos, optional</translation>
    </message>
    <message>
        <source>Connect Cursor API</source>
        <translation>Cursor API verbinden</translation>
    </message>
</context>
<context>
    <name>burnboard::DBusMenuAdaptor</name>
    <message>
        <source>Open Burnboard</source>
        <translation>Burnboard öffnen</translation>
    </message>
    <message>
        <source>Quit Burnboard</source>
        <translation>Burnboard beenden</translation>
    </message>
</context>
<context>
    <name>burnboard::DashboardView</name>
    <message>
        <source>Timeframe</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Demo mode: these figures are samples.</source>
        <translation>Demomodus: Diese Zahlen sind Beispiele.</translation>
    </message>
    <message>
        <source>Turn Off</source>
        <extracomment>Button: ends demo mode</extracomment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>click to invite friends</source>
        <translation>klicken, um Freunde einzuladen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>1 request</source>
        <translation>1 Anfrage</translation>
    </message>
    <message>
        <source>%1 requests</source>
        <translation>%1 Anfragen</translation>
    </message>
    <message>
        <source> waiting for your answer</source>
        <extracomment>Follows &quot;1 friend request&quot; or &quot;%1 friend requests&quot;</extracomment>
        <translation> noch ohne deine Antwort</translation>
    </message>
    <message>
        <source>invite link copied</source>
        <translation>Einladungslink kopiert</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Woche</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
</context>
<context>
    <name>burnboard::DesktopNotifications</name>
    <message>
        <source>Open Burnboard</source>
        <translation>Burnboard öffnen</translation>
    </message>
</context>
<context>
    <name>burnboard::DetectedSourceBox</name>
    <message>
        <source>Not checked yet.</source>
        <translation>Noch nicht geprüft.</translation>
    </message>
</context>
<context>
    <name>burnboard::EditCommands</name>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Paste Key</source>
        <translation>Schlüssel einfügen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>burnboard::FriendRequestRow</name>
    <message>
        <source>Incoming request</source>
        <translation>Eingehende Anfrage</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Cancel Request</source>
        <translation>Zurückziehen</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
</context>
<context>
    <name>burnboard::FriendsCard</name>
    <message>
        <source>Friends</source>
        <translation>Freunde</translation>
    </message>
    <message>
        <source>Invite</source>
        <extracomment>Label beside the user&apos;s invite code</extracomment>
        <translation>Einladung</translation>
    </message>
    <message>
        <source>Copy invite link</source>
        <translation>Link kopieren</translation>
    </message>
    <message>
        <source>Invite links need a server reached over HTTPS, or one on this computer or your home network. Friends can still add you by your code.</source>
        <translation>Einladungslinks brauchen einen Server, der per HTTPS erreichbar ist, oder einen auf diesem Computer oder in deinem Heimnetz. Freunde können dich trotzdem über deinen Code hinzufügen.</translation>
    </message>
    <message>
        <source>Handle or share code</source>
        <translation>Nutzername oder Code</translation>
    </message>
    <message>
        <source>Add</source>
        <extracomment>Button: sends a friend request to the handle or code typed</extracomment>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Decline All Requests</source>
        <translation>Alle ablehnen</translation>
    </message>
    <message>
        <source>Friends need a server. You are counting on this computer only: join a friend&apos;s board with their invite link, or host a board for your friends here.</source>
        <translation>Für Freunde braucht es einen Server. Du zählst gerade nur auf diesem Computer: Tritt per Einladungslink der Rangliste eines Freundes bei oder hoste hier eine Rangliste für deine Freunde.</translation>
    </message>
    <message>
        <source>Join with an invite link</source>
        <translation>Per Einladungslink beitreten</translation>
    </message>
    <message>
        <source>Host a board</source>
        <translation>Selbst hosten</translation>
    </message>
    <message>
        <source>Runs the leaderboard server on this computer for your friends</source>
        <translation>Betreibt den Ranglisten-Server für deine Freunde auf diesem Computer</translation>
    </message>
    <message>
        <source>https://…/join/CODE</source>
        <extracomment>The shape of an invite link; only the word CODE may change</extracomment>
        <translation>https://…/join/CODE</translation>
    </message>
    <message>
        <source>Invite link</source>
        <translation>Einladungslink</translation>
    </message>
    <message>
        <source>Join</source>
        <extracomment>Button: joins the board the typed invite link names</extracomment>
        <translation>Beitreten</translation>
    </message>
    <message>
        <source>A code alone does not say which server it is on: paste the whole link.</source>
        <translation>Ein Code allein verrät nicht, auf welchem Server er gilt: Füge den ganzen Link ein.</translation>
    </message>
    <message>
        <source>Link copied</source>
        <translation>Link kopiert</translation>
    </message>
    <message>
        <source>A link that opens your board in a friend&apos;s Burnboard</source>
        <translation>Ein Link, der deine Rangliste im Burnboard eines Freundes öffnet</translation>
    </message>
</context>
<context>
    <name>burnboard::HandleNotice</name>
    <message>
        <source>Another handle</source>
        <translation>Anderer Nutzername</translation>
    </message>
    <message>
        <source>Change</source>
        <extracomment>Button: takes the handle typed beside it</extracomment>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>@%1 was taken on this server, so you are @%2. Friends find you by that name.</source>
        <translation>@%1 war auf diesem Server schon vergeben, darum bist du @%2. Unter diesem Namen finden dich Freunde.</translation>
    </message>
    <message>
        <source>Keep @%1</source>
        <translation>@%1 behalten</translation>
    </message>
</context>
<context>
    <name>burnboard::LeaderboardCard</name>
    <message>
        <source>Leaderboard</source>
        <translation>Rangliste</translation>
    </message>
    <message>
        <source>No leaderboard rows yet.</source>
        <translation>Noch keine Einträge in der Rangliste.</translation>
    </message>
    <message>
        <source>Remove Friend</source>
        <translation>Freund entfernen</translation>
    </message>
    <message>
        <source>Remove %1 from your friends?</source>
        <translation>%1 aus deinen Freunden entfernen?</translation>
    </message>
    <message>
        <source>You will no longer see each other&apos;s totals. To be friends again, one of you sends a new request.</source>
        <translation>Ihr seht dann gegenseitig keine Summen mehr. Um wieder befreundet zu sein, schickt einer von euch eine neue Anfrage.</translation>
    </message>
    <message>
        <source>Remove</source>
        <extracomment>Button: confirms removing the friend</extracomment>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>burnboard::LeaderboardRowView</name>
    <message>
        <source>No figure from the server yet</source>
        <translation>Noch kein Wert vom Server</translation>
    </message>
    <message>
        <source>More for </source>
        <extracomment>Followed by a friend&apos;s name; the button opens a menu of what can be done with the friend</extracomment>
        <translation>Mehr für </translation>
    </message>
    <message>
        <source>Remove Friend…</source>
        <translation>Freund entfernen…</translation>
    </message>
</context>
<context>
    <name>burnboard::OnboardingView</name>
    <message>
        <source>A tiny private leaderboard for AI coding token usage.</source>
        <translation>Eine kleine, private Rangliste für die Token-Nutzung beim KI-Coding.</translation>
    </message>
    <message>
        <source>Your earlier Burnboard data (%1) could not be read. It is set aside there as state.json.unreadable-…, and its profile cannot be used: friends will see the profile you make now as a new account.</source>
        <translation>Deine bisherigen Burnboard-Daten (%1) konnten nicht gelesen werden. Sie liegen dort jetzt als state.json.unreadable-…, und ihr Profil ist nicht mehr nutzbar: Freunde sehen das Profil, das du jetzt anlegst, als neues Konto.</translation>
    </message>
    <message>
        <source>Pick a handle</source>
        <translation>Wähle einen Nutzernamen</translation>
    </message>
    <message>
        <source>Handle</source>
        <translation>Nutzername</translation>
    </message>
    <message>
        <source>Invite link, optional</source>
        <translation>Einladungslink, optional</translation>
    </message>
    <message>
        <source>Invite link</source>
        <translation>Einladungslink</translation>
    </message>
    <message>
        <source>Use this server anyway</source>
        <translation>Server trotzdem nutzen</translation>
    </message>
    <message>
        <source>Use another server</source>
        <translation>Anderen Server nutzen</translation>
    </message>
    <message>
        <source>I already have a profile</source>
        <translation>Ich habe schon ein Profil</translation>
    </message>
    <message>
        <source>On the computer that has it, open Settings and choose “Add another computer”, then type the code it shows here.</source>
        <translation>Öffne auf dem Computer, der das Profil hat, die Einstellungen, wähle „Computer hinzufügen“ und gib hier den Code ein, den er anzeigt.</translation>
    </message>
    <message>
        <source>Code from your other computer</source>
        <translation>Code von deinem anderen Computer</translation>
    </message>
    <message>
        <source>Use This Profile</source>
        <translation>Profil übernehmen</translation>
    </message>
    <message>
        <source>Connect apps</source>
        <translation>Apps verbinden</translation>
    </message>
    <message>
        <source>found on this computer</source>
        <translation>auf diesem Computer gefunden</translation>
    </message>
    <message>
        <source>Used locally to pull exact Cursor token usage. Stored in the system keyring.</source>
        <translation>Wird lokal genutzt, um die genaue Token-Nutzung von Cursor abzurufen. Gespeichert im Schlüsselbund des Systems.</translation>
    </message>
    <message>
        <source>Privacy</source>
        <translation>Datenschutz</translation>
    </message>
    <message>
        <source>Raw logs and API keys stay on this computer. Friends only see aggregate token counts.</source>
        <translation>Rohe Logs und API-Schlüssel bleiben auf diesem Computer. Freunde sehen nur Token-Summen.</translation>
    </message>
    <message>
        <source>Demo Mode</source>
        <translation>Demomodus</translation>
    </message>
    <message>
        <source>Shows clearly marked sample leaderboard rows until local usage is connected.</source>
        <translation>Zeigt deutlich markierte Beispielzeilen in der Rangliste, bis lokale Nutzung verbunden ist.</translation>
    </message>
    <message>
        <source>Start Tracking</source>
        <translation>Tracking starten</translation>
    </message>
    <message>
        <source>Joining @%1 on %2</source>
        <translation>Beitritt: @%1 auf %2</translation>
    </message>
    <message>
        <source>%1 did not answer (%2). Check the link, or use the server anyway if you know it is there.</source>
        <extracomment>%1 is a server&apos;s host name, %2 what went wrong</extracomment>
        <translation>%1 hat nicht geantwortet (%2). Prüfe den Link oder nutze den Server trotzdem, wenn du weißt, dass es ihn gibt.</translation>
    </message>
    <message>
        <source>Asking %1 who invited you…</source>
        <translation>Frage bei %1 nach, wer dich eingeladen hat…</translation>
    </message>
    <message>
        <source>
Not encrypted: your id and totals travel in the clear.</source>
        <translation>
Nicht verschlüsselt: Deine ID und Summen werden im Klartext übertragen.</translation>
    </message>
    <message>
        <source>This code is for the server above: correct its address first.</source>
        <translation>Dieser Code gehört zum Server oben: Korrigiere zuerst dessen Adresse.</translation>
    </message>
    <message>
        <source>A code alone does not say which server it is on: paste the whole link, or type the server under “Use another server”.</source>
        <translation>Ein Code allein verrät nicht, auf welchem Server er gilt: Füge den ganzen Link ein oder gib den Server unter „Anderen Server nutzen“ ein.</translation>
    </message>
</context>
<context>
    <name>burnboard::ProfilePictureSection</name>
    <message>
        <source>Choose a profile picture. Burnboard stores and syncs only a small thumbnail.</source>
        <translation>Wähle ein Profilbild. Burnboard speichert und synchronisiert nur ein kleines Vorschaubild.</translation>
    </message>
    <message>
        <source>Profile Picture</source>
        <translation>Profilbild</translation>
    </message>
    <message>
        <source>Friends see this thumbnail next to your token count.</source>
        <translation>Freunde sehen dieses Vorschaubild neben deiner Token-Zahl.</translation>
    </message>
    <message>
        <source>Choose</source>
        <extracomment>Button: picks a file for the profile picture</extracomment>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Remove</source>
        <extracomment>Button: removes the profile picture</extracomment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Images (%1)</source>
        <translation>Bilder (%1)</translation>
    </message>
</context>
<context>
    <name>burnboard::RefreshButton</name>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>burnboard::SettingsView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Done</source>
        <extracomment>Button: closes the settings</extracomment>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Demo Mode</source>
        <translation>Demomodus</translation>
    </message>
    <message>
        <source>Refresh automatically</source>
        <translation>Automatisch aktualisieren</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Backend</source>
        <extracomment>Heading: the server the app sends its totals to</extracomment>
        <translation>Backend</translation>
    </message>
    <message>
        <source>The backend receives handles, friend requests, and aggregate token counts only.</source>
        <translation>Das Backend erhält nur Nutzernamen, Freundschaftsanfragen und Token-Summen.</translation>
    </message>
    <message>
        <source>Stop Hosting</source>
        <translation>Hosten beenden</translation>
    </message>
    <message>
        <source>Your board runs on this computer at %1.</source>
        <translation>Deine Rangliste läuft auf diesem Computer unter %1.</translation>
    </message>
    <message>
        <source>Usage Sources</source>
        <translation>Nutzungsquellen</translation>
    </message>
    <message>
        <source>Assistants on this computer are found by themselves: nothing to pick, no API key, and only totals leave the computer.</source>
        <translation>Assistenten auf diesem Computer werden automatisch erkannt: nichts auszuwählen, kein API-Schlüssel, und nur Summen verlassen den Computer.</translation>
    </message>
    <message>
        <source>Reset Local Profile</source>
        <translation>Profil zurücksetzen</translation>
    </message>
    <message>
        <source>Reset local profile?</source>
        <translation>Lokales Profil zurücksetzen?</translation>
    </message>
    <message>
        <source>This removes local profile, friend, and aggregate state from this computer. It does not delete backend data.</source>
        <translation>Das entfernt das lokale Profil, die Freunde und die Summen von diesem Computer. Daten im Backend werden nicht gelöscht.</translation>
    </message>
    <message>
        <source>Reset</source>
        <extracomment>Button: confirms resetting the local profile</extracomment>
        <translation>Zurücksetzen</translation>
    </message>
</context>
<context>
    <name>burnboard::TrayItem</name>
    <message>
        <source>Open Burnboard</source>
        <translation>Burnboard öffnen</translation>
    </message>
    <message>
        <source>Quit Burnboard</source>
        <translation>Burnboard beenden</translation>
    </message>
</context>
<context>
    <name>burnboard::UsageSourceRow</name>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Filtering to </source>
        <extracomment>Followed by the Cursor account&apos;s e-mail address the usage is filtered to</extracomment>
        <translation>Gefiltert auf </translation>
    </message>
    <message>
        <source>Connected to Cursor Admin API</source>
        <translation>Mit Cursor Admin API verbunden</translation>
    </message>
</context>
</TS>
