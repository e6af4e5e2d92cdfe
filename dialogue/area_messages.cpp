// Loading and saving the run's variable area, in the dialogue's words: each
// result of the file core becomes its message, and every failure ends the
// run with status 1.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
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

// Why a journal is not this program's, for the refusals that say so;
// nullptr for those that keep the message of a journal that does not fit.
const char* untrusted_reason(JournalFault fault) {
    switch (fault) {
        case JournalFault::link: return "it is a symbolic link";
        case JournalFault::not_regular: return "it is not a regular file";
        case JournalFault::other_names: return "it has more than one name";
        case JournalFault::other_owner: return "it belongs to another user";
        case JournalFault::writable: return "others may write it";
        default: return nullptr;
    }
}

// A journal refused, or one that could not be dealt with: the fatal error
// of the load (Error 1, ATTR_ALERT) or of the save (ATTR_BRIGHT).
[[noreturn]] void journal_fatal(bool at_load, AreaStatus status) {
    const std::uint8_t attr = at_load ? ATTR_ALERT : ATTR_BRIGHT;
    const char* error = at_load ? "Error 1" : "Error";
    if (status == AreaStatus::journal_failed) {
        const char* why = std::strerror(g_file.error != 0 ? g_file.error : EIO);
        if (g_file.journal == JournalFound::restored)
            fatal(attr,
                  "\r\n%s - %s: %s; the old settings were put back in %s file, but it could not "
                  "be removed.\r\n",
                  error, journal_name(), why, target_path);
        fatal(attr, "\r\n%s - %s: %s; nothing was written.\r\n", error, journal_name(), why);
    }
    const char* reason = untrusted_reason(g_file.fault);
    if (reason != nullptr)
        fatal(attr,
              "\r\n%s - %s is not a journal of this program's for %s file: %s; it was left in "
              "place.\r\n",
              error, journal_name(), target_path, reason);
    fatal(attr, "\r\n%s - %s does not fit the file beside it; it was left in place.\r\n", error,
          journal_name());
}

// A failed save in the dialogue's words. A failed write whose old bytes
// could not be put back says so after the write error.
[[noreturn]] void save_failed(AreaStatus status) {
    const char* message = "\r\nError - can't write to %s file.\r\n";
    if (status == AreaStatus::cannot_open) message = "\r\nError - Cannot open %s file.\r\n";
    if (status == AreaStatus::changed)
        message = "\r\nError - %s file has changed since it was read.\r\n";
    if (status == AreaStatus::journal_foreign || status == AreaStatus::journal_failed)
        journal_fatal(false, status);
    if (status == AreaStatus::linked)
        message =
            "\r\nError - %s file has other names (hard links), which its journal would not "
            "guard; nothing was written.\r\n";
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
    switch (opened) {
        case AreaStatus::ok: break;
        case AreaStatus::journal_foreign:
        case AreaStatus::journal_failed: journal_fatal(true, opened);
        case AreaStatus::is_journal: report_journal_target();
        default: report_unopenable_target();
    }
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
    if (written != AreaStatus::ok) save_failed(written);
    if (g_file.in_place) {
        set_attr(ATTR_NORMAL);
        con_printf("  No journal could be kept beside %s file (%s): it was saved in place.\r\n",
                   target_path, std::strerror(g_file.in_place_error));
    }
}

}  // namespace vz
