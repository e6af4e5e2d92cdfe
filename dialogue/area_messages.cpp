// Loading and saving the run's variable area, in the dialogue's words: each
// result of the file core becomes its message, and every failure ends the
// run with status 1.
#include <cstdlib>
#include <cstring>

#include "area/area_file.hpp"
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"

namespace vz {
namespace {

// A PC name in the host's encoding: each PC character takes at most 3 bytes.
constexpr std::size_t kHostPathSize = kTargetPathSize * 3 + 1;

// What was loaded: a save checks the file against it. The file stays open
// from the load to the save.
LoadedArea g_loaded;
AreaFile g_file;
char g_host_path[kHostPathSize];

// Every fatal condition: its message in its attribute (the one argument
// fills a "%s"), then the normal attribute, a line end, and status 1.
[[noreturn]] void fatal(std::uint8_t attr, const char* message, const char* arg) {
    set_attr(attr);
    con_printf(message, arg);
    set_attr(ATTR_NORMAL);
    con_printf("\r\n");
    tell_fatal(message, arg);
    std::exit(1);
}

// A failed save in the dialogue's words. A failed write whose old bytes
// could not be put back says so after the write error.
[[noreturn]] void save_failed(AreaStatus status) {
    const char* message = "\r\nError - can't write to %s file.\r\n";
    if (status == AreaStatus::cannot_open) message = "\r\nError - Cannot open %s file.\r\n";
    if (status == AreaStatus::changed)
        message = "\r\nError - %s file has changed since it was read.\r\n";
    if (status == AreaStatus::journal_foreign)
        message = "\r\nError - %s.vzj does not fit the file beside it; it was left in place.\r\n";
    if (status == AreaStatus::in_use)
        message = "\r\nError - %s file is in use by another program.\r\n";
    if (status == AreaStatus::damaged) {
        set_attr(ATTR_BRIGHT);
        con_printf(message, target_path);
        tell_fatal(message, target_path);
        message = "\r\nError - %s file may be damaged: its old settings could not be put back.\r\n";
    }
    fatal(ATTR_BRIGHT, message, target_path);
}

}  // namespace

void report_unopenable_target() {
    fatal(ATTR_ALERT, "\r\nError 1 - Cannot open %s file.\r\n", target_path);
}

void load_variable_area() {
    // The file opened is the one whose name is the text typed, character for
    // character, or none.
    if (!host_text(target_path, g_host_path, sizeof g_host_path)) report_unopenable_target();
    switch (open_for_load(g_host_path, g_file, LoadMode::update)) {
        case AreaStatus::ok: break;
        case AreaStatus::journal_foreign:
            fatal(ATTR_ALERT,
                  "\r\nError 1 - %s.vzj does not fit the file beside it; it was left in "
                  "place.\r\n",
                  target_path);
        default: report_unopenable_target();
    }
    if (g_file.journal == JournalFound::restored) {
        set_attr(ATTR_NORMAL);
        con_printf("  Restoring %s from an interrupted save ......\r\n", target_path);
    }

    set_attr(ATTR_BRIGHT);
    con_printf("  Reading default parameters in %s file ......\r\n", target_path);
    switch (read_area(g_file, g_loaded)) {
        case AreaStatus::ok: break;
        case AreaStatus::other_version:
            fatal(ATTR_ALERT, "VADeziro version 1.10 cannot modify Vantip version %s\r\n",
                  g_loaded.version);
        // A read error too: the dialogue has no message of its own for it.
        default: fatal(ATTR_ALERT, "Can't find variable area in file.r\n", nullptr);
    }
    marker_offset = g_loaded.marker_offset;
    con_printf("  Configuring Vantip version %s\r\n", g_loaded.version);
    std::memcpy(&variable_area, &g_loaded.settings, sizeof variable_area);
}

void save_variable_area() {
    const AreaStatus opened = open_for_save(g_host_path, g_file);
    if (opened != AreaStatus::ok) save_failed(opened);

    set_attr(ATTR_NORMAL);
    con_printf("\r\n  Modifying %s file ......\r\n", target_path);
    console_flush();  // shown before the file is touched
    const AreaStatus written = write_area(g_file, g_loaded, variable_area);
    if (written != AreaStatus::ok) save_failed(written);
}

}  // namespace vz
