#pragma once

// The shell commands of the server monitor, as the server receives them. (Kept apart from SystemMonitor:
// moc cannot read raw string literals.)
struct MonitorCommands
{
    static constexpr const char* pwd = "pwd";
    static constexpr const char* df = "df";
    static constexpr const char* netDev = "cat /proc/net/dev";
    static constexpr const char* top = "top -b -n 1";
    // ps prints its column header ("S") first: it is skipped, or it would count as a sleeping process.
    static constexpr const char* tasks =
        R"(ps -eo state | awk "NR == 1 {next} /^R/ {running++} /^S/ {sleeping++} /^Z/ {zombie++} END {print)"
        R"( \"Total: \" NR-1, \"Running: \" running, \"Sleeping: \" sleeping, \"Zombie: \" zombie}")";
    static constexpr const char* cpuTotal =
        "      "
        R"cmd(top -bn1 | grep "Cpu(s)" | sed "s/.*, *\([0-9.]*\)%* id.*/\1/" | awk '{print 100 - $1"%"}')cmd"
        "\n      ";
    static constexpr const char* free = "free -m";
    // "find " + the quoted login directory + this.
    static constexpr const char* bigFileTail = " -type f -exec du -h {} + | sort -rh | head -n 10";
};
