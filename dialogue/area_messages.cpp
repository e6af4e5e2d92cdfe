// Loading and saving the run's variable area, in the dialogue's words: each
// result of the file core becomes its message, and every failure ends the
// run with status 1.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "area/area_file.hpp"
#include "area/area_words.hpp"
#include "area/variable_area.hpp"
#include "console/console.hpp"
#include "dialogue/dialogue.hpp"

namespace vz {
namespace {

// A PC name in the host's encoding: each PC character takes at most 3 bytes.
constexpr std::size_t kHostPathSize = kTargetPathSize * 3 + 1;
constexpr std::size_t kWordsSize = 512;  // a clause or a way out, names included

// What was loaded: a save checks the file against it. The file stays open
// from the load to the save.
LoadedArea g_loaded;
AreaFile g_file;
char g_host_path[kHostPathSize];

// Every fatal condition: its message in its attribute (the arguments fill
// its "%s"), then the normal attribute, a line end, and status 1.
[[noreturn]] __attribute__((format(printf, 2, 3))) void fatal(std::uint8_t attr,
                                                              const char* message, ...) {
    char text[1024];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    set_attr(attr);
    con_printf("%s", text);
    set_attr(ATTR_NORMAL);
    con_printf("\r\n");
    tell_fatal("%s", text);
    std::exit(1);
}

// The journal's name as the messages show it: the name typed followed by
// .vzj, or, for a name that is a symbolic link, the journal beside the file
// it leads to, each byte that is no printable ASCII shown as "?".
const char* journal_name() {
    static char name[sizeof g_file.journal_shown];
    if (g_file.journal_as_given) {
        std::snprintf(name, sizeof name, "%s%s", target_path, kJournalSuffix);
        return name;
    }
    std::size_t i = 0;
    for (; g_file.journal_shown[i] != '\0' && i + 1 < sizeof name; ++i) {
        const auto c = static_cast<unsigned char>(g_file.journal_shown[i]);
        name[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    name[i] = '\0';
    return name;
}

// A journal refused, or one that could not be dealt with: the fatal error
// of the load (Error 1, ATTR_ALERT) or of the save (ATTR_BRIGHT), and on a
// line of its own what the journal likely is and what to do.
[[noreturn]] void journal_fatal(bool at_load, AreaStatus status) {
    const std::uint8_t attr = at_load ? ATTR_ALERT : ATTR_BRIGHT;
    const char* error = at_load ? "Error 1" : "Error";
    char why[kWordsSize], way[kWordsSize];
    journal_way_out(g_file, status, target_path, way, sizeof way);
    if (status == AreaStatus::journal_failed)
        fatal(attr, "\r\n%s - %s: %s; nothing was written.\r\n  %s\r\n", error, journal_name(),
              std::strerror(g_file.error != 0 ? g_file.error : EIO), way);
    journal_reason(g_file, why, sizeof why);
    if (journal_not_ours(g_file.fault))
        fatal(attr,
              "\r\n%s - %s is not a journal of this program's for %s file: %s; it was left in "
              "place.\r\n  %s\r\n",
              error, journal_name(), target_path, why, way);
    fatal(attr,
          "\r\n%s - %s does not fit the file beside it: %s; it was left in place.\r\n  %s\r\n",
          error, journal_name(), why, way);
}

// What a load (or the save's first step) did with a journal that put
// nothing back, on a line of its own; and the way out when it stays.
void tell_found_journal() {
    char what[kWordsSize];
    found_journal_end(g_file, what, sizeof what);
    if (what[0] == '\0') return;
    set_attr(ATTR_NORMAL);
    con_printf("  %s: %s.\r\n", journal_name(), what);
    if (g_file.found_end.end == JournalEnd::not_removed) {
        char way[kWordsSize];
        con_printf("  %s\r\n",
                   journal_way_out(g_file, AreaStatus::ok, target_path, way, sizeof way));
    }
}

// Who holds the file, for the in-use messages.
const char* holder() {
    static char text[kWordsSize];
    return lock_holder_text(g_file.holder, text, sizeof text);
}

// A failed save in the dialogue's words. A failed write whose old bytes
// could not be put back says so after the write error; one whose journal
// could not be removed, what became of it.
[[noreturn]] void save_failed(AreaStatus status) {
    if (status == AreaStatus::journal_foreign || status == AreaStatus::journal_failed)
        journal_fatal(false, status);
    if (status == AreaStatus::in_use)
        fatal(ATTR_BRIGHT, "\r\nError - %s file is in use by %s; nothing was written.\r\n  %s\r\n",
              target_path, holder(), in_use_way_out(g_file.holder));
    if (status == AreaStatus::lock_failed)
        fatal(ATTR_BRIGHT, "\r\nError - %s file could not be locked (%s); nothing was written.\r\n",
              target_path, std::strerror(g_file.error));
    const char* message = "\r\nError - can't write to %s file.\r\n";
    if (status == AreaStatus::cannot_open) message = "\r\nError - Cannot open %s file.\r\n";
    if (status == AreaStatus::changed)
        message = "\r\nError - %s file has changed since it was read.\r\n";
    if (status == AreaStatus::linked)
        message =
            "\r\nError - %s file has other names (hard links), which its journal would not "
            "guard; nothing was written.\r\n";
    if (status == AreaStatus::damaged) {
        set_attr(ATTR_BRIGHT);
        con_printf(message, target_path);
        tell_fatal(message, target_path);
        message = "\r\nError - %s file may be damaged: its old settings could not be put back.\r\n";
    }
    char end[kWordsSize];
    if (own_journal_end(g_file, end, sizeof end)[0] != '\0') {
        char text[kWordsSize];
        std::snprintf(text, sizeof text, message, target_path);
        fatal(ATTR_BRIGHT, "%s  Its journal %s %s.\r\n", text, journal_name(), end);
    }
    fatal(ATTR_BRIGHT, message, target_path);
}

// The save's own journal, when it was not removed cleanly from a save that
// stands (every new byte is on the disk): what became of it.
void tell_own_journal() {
    char end[kWordsSize];
    if (own_journal_end(g_file, end, sizeof end)[0] == '\0') return;
    set_attr(ATTR_NORMAL);
    con_printf("  %s file was saved, but its journal %s %s.\r\n", target_path, journal_name(), end);
}

// A file system that takes no locks, told once a run: the load and the save
// go on without one, guarded by their checks alone.
void tell_unlocked() {
    static bool told = false;
    if (!g_file.unlocked || told) return;
    told = true;
    set_attr(ATTR_NORMAL);
    con_printf("  %s file's file system takes no locks (%s): it is read and saved without one.\r\n",
               target_path, std::strerror(g_file.unlocked_error));
}

// A file that is itself a journal is never configured.
[[noreturn]] void report_journal_target() {
    fatal(ATTR_ALERT,
          "\r\nError 1 - %s file is the journal of an interrupted save, not a program to "
          "configure.\r\n",
          target_path);
}

}  // namespace

void report_unopenable_target() {
    fatal(ATTR_ALERT, "\r\nError 1 - Cannot open %s file.\r\n", target_path);
}

void report_long_target(std::size_t length) {
    fatal(ATTR_ALERT,
          "\r\nError 1 - The file name is too long: it has %zu characters, the file prompt "
          "holds %zu.\r\n",
          length, kTargetPathSize - 1);
}

void report_input_failure(int error) {
    fatal(ATTR_ALERT, "\r\nError - standard input: %s; nothing was saved.\r\n",
          std::strerror(error));
}

void load_variable_area() {
    // The file opened is the one whose name is the text typed, character for
    // character, or none.
    if (!host_text(target_path, g_host_path, sizeof g_host_path)) report_unopenable_target();
    // Opened for reading only (for update only to put an interrupted save
    // back): a run that ends with A never opens the file for writing.
    const AreaStatus opened = open_for_load(g_host_path, g_file, LoadMode::show);
    if (g_file.journal == JournalFound::restored) {
        set_attr(ATTR_NORMAL);
        con_printf("  Restoring %s from an interrupted save ......\r\n", target_path);
    }
    tell_found_journal();
    switch (opened) {
        case AreaStatus::ok: break;
        case AreaStatus::journal_foreign:
        case AreaStatus::journal_failed: journal_fatal(true, opened);
        case AreaStatus::is_journal: report_journal_target();
        case AreaStatus::in_use:
            fatal(ATTR_ALERT, "\r\nError 1 - Cannot open %s file.\r\n  It is in use by %s. %s\r\n",
                  target_path, holder(), in_use_way_out(g_file.holder));
        case AreaStatus::lock_failed:
            fatal(ATTR_ALERT,
                  "\r\nError 1 - Cannot open %s file.\r\n  It could not be locked: %s.\r\n",
                  target_path, std::strerror(g_file.error));
        default: report_unopenable_target();
    }
    tell_unlocked();
    if (g_file.journal == JournalFound::pending) {
        set_attr(ATTR_NORMAL);
        con_printf(
            "  %s file cannot be written: the settings shown are those it had before an "
            "interrupted save, kept in %s.\r\n",
            target_path, journal_name());
    }

    set_attr(ATTR_BRIGHT);
    con_printf("  Reading default parameters in %s file ......\r\n", target_path);
    switch (read_area(g_file, g_loaded)) {
        case AreaStatus::ok: break;
        case AreaStatus::other_version:
            fatal(ATTR_ALERT, "VADeziro version 1.10 cannot modify Vantip version %s\r\n",
                  g_loaded.version);
        case AreaStatus::is_journal: report_journal_target();
        // A read error too: the dialogue has no message of its own for it.
        default: fatal(ATTR_ALERT, "Can't find variable area in file.r\n");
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
    tell_found_journal();
    if (written != AreaStatus::ok) save_failed(written);
    if (g_file.in_place) {
        set_attr(ATTR_NORMAL);
        con_printf("  No journal could be kept beside %s file (%s): it was saved in place.\r\n",
                   target_path, std::strerror(g_file.in_place_error));
    }
    tell_unlocked();
    tell_own_journal();
}

}  // namespace vz
