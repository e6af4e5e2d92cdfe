// The words for the file core's journal and lock reports, shared by the
// dialogue and the settings program.
#include "area/area_words.hpp"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vz {
namespace {

// A format that takes the file's name twice, once for the shell's "<" and once for the sentence,
// so each use passes the name two times. It ends without a full stop because callers set it in the
// middle of a sentence or add the stop themselves.
constexpr char kCopy[] = "work on a copy: vadeziro-settings show - < %s reads %s without it";

// Returns the caller's own buffer, so that a case can format and return in one statement. Text
// longer than size is cut and still ended with a null. The attribute has the compiler check the
// arguments from the fourth on against the format, which is the third.
__attribute__((format(printf, 3, 4))) const char* put(char* out, std::size_t size,
                                                      const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
    return out;
}

// A name from the system, every byte that is no printable ASCII as "?".
void printable_copy(const char* from, char* out, std::size_t size) {
    // The test i + 1 < size keeps one place for the null: with size 4, "abcdef" stops at i = 3 and
    // gives "abc". Written as size - 1, it would wrap round for size 0.
    std::size_t i = 0;
    for (; from[i] != '\0' && i + 1 < size; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        out[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (size > 0) out[i] = '\0';
}

// A clause as a sentence's beginning.
const char* capitalized(char* text) {
    // Changes the text in place, so it needs a writable buffer and not a literal. Only a to z are
    // touched; an empty text stays empty.
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The journal's owner when it is another user: their name, else "".
const char* other_owner(const AreaFile& file, char* out, std::size_t size) {
    // Set first, since callers test who[0] to learn whether another user owns the journal; out
    // needs room for at least one byte.
    out[0] = '\0';
    // Until the journal was looked at, its owner field is 0, which is also root's number. Without
    // the first test an unseen journal would be said to belong to root.
    if (file.journal_seen && file.journal_owner != ::geteuid())
        user_name(file.journal_owner, out, size);
    return out;
}

// "remove it", or, where only its owner may, how to get it removed.
const char* removal(const AreaFile& file, const char* who, const char* name, char* out,
                    std::size_t size) {
    // The flag starts as true, so a journal that was never looked at gets the short words too.
    // Either result is a clause without a full stop.
    if (file.journal_removable) return put(out, size, "remove it");
    char copy[2 * PATH_MAX];
    std::snprintf(copy, sizeof copy, kCopy, name, name);
    return put(out, size, "ask %s to remove it (only they or the folder's owner may), or %s",
               who[0] != '\0' ? who : "its owner", copy);
}

}  // namespace

// Splits the faults for journal_way_out: true for those seen in the journal itself (its kind,
// names, owner, mode or form), false for those found by comparing it with the file. A new fault
// falls under default and is then worded as a real journal in the wrong place, unless it is listed
// here.
bool journal_not_ours(JournalFault fault) {
    switch (fault) {
        case JournalFault::link:
        case JournalFault::not_regular:
        case JournalFault::other_names:
        case JournalFault::other_owner:
        case JournalFault::writable:
        case JournalFault::not_journal: return true;
        default: return false;
    }
}

const char* journal_reason(const AreaFile& file, char* out, std::size_t size) {
    switch (file.fault) {
        case JournalFault::link: return put(out, size, "it is a symbolic link");
        case JournalFault::not_regular: return put(out, size, "it is not a regular file");
        case JournalFault::other_names: return put(out, size, "it has more than one name");
        case JournalFault::other_owner: {
            char who[64];
            user_name(file.journal_owner, who, sizeof who);
            return put(out, size, "it belongs to another user (%s)", who);
        }
        case JournalFault::writable: return put(out, size, "others may write it");
        case JournalFault::not_journal: return put(out, size, "its bytes are not a journal's");
        case JournalFault::other_file:
            return put(out, size, "it was written for another file (another inode on this disk)");
        case JournalFault::other_offset:
            return put(out, size, "it is for an area at another offset");
        case JournalFault::other_version:
            return put(out, size, "the marker and version there are not its own");
        case JournalFault::other_bytes:
            return put(out, size, "a settings byte there is neither its old one nor its new one");
        case JournalFault::stale:
            return put(out, size,
                       "it was moved or linked here after the file's last save, which putting it "
                       "back would undo");
        case JournalFault::none: break;
    }
    // An empty format string draws a warning from compilers that check formats, so the empty text
    // goes through "%s".
    return put(out, size, "%s", "");
}

// The tests run from the most particular case to the most general: a journal not trusted, then one
// that was found and could not be removed, then a name taken during the save, and last the advice
// to work on a copy. The result is whole sentences.
const char* journal_way_out(const AreaFile& file, AreaStatus status, const char* name, char* out,
                            std::size_t size) {
    char who[64], remove[3 * PATH_MAX], copy[2 * PATH_MAX];
    other_owner(file, who, sizeof who);
    removal(file, who, name, remove, sizeof remove);
    std::snprintf(copy, sizeof copy, kCopy, name, name);
    if (status == AreaStatus::journal_foreign && journal_not_ours(file.fault)) {
        // Here the removal clause already holds the advice to work on a copy, so copy is not added
        // a second time.
        if (!file.journal_removable)
            return put(out, size, "No save of this program's made it. %s.", capitalized(remove));
        if (who[0] != '\0')
            return put(out, size,
                       "No save of this program's made it, and it belongs to %s: ask them what "
                       "it is, or remove it; or %s.",
                       who, copy);
        return put(out, size,
                   "No save of this program's made it: if it is nothing you keep, remove it; "
                   "or %s.",
                   copy);
    }
    if (status == AreaStatus::journal_foreign) {
        // These words stay for a fault such as other_offset or other_version, where either cause
        // fits. The fault has a single value, so at most one of the tests below replaces them.
        const char* likely =
            "another file's journal moved here, or the file was changed after "
            "its save was cut short";
        if (file.fault == JournalFault::other_file) likely = "another file's journal, moved here";
        if (file.fault == JournalFault::stale)
            likely = "the journal of an earlier save of the file, moved back here";
        if (file.fault == JournalFault::other_bytes)
            likely =
                "the journal of a save cut short, after which the file was changed by other "
                "means";
        return put(out, size,
                   "It is likely %s. %s keeps its settings as they are: if no save of it is "
                   "running, %s.",
                   likely, name, remove);
    }
    // This looks at what the load found and not at the status, so a journal that could not be
    // removed is explained whatever step failed afterwards.
    const bool stays =
        file.journal != JournalFound::none && file.found_end.end == JournalEnd::not_removed;
    if (stays)
        return put(out, size, "A save of %s is refused while it stays: if none is running, %s.",
                   name, remove);
    // EEXIST means that the journal's name was free when checked and taken when the save came to
    // make it. The three answers depend on whether the owner is another user and whether the
    // running user may remove it.
    if (status == AreaStatus::journal_failed && file.error == EEXIST) {
        if (who[0] != '\0' && !file.journal_removable)
            return put(out, size,
                       "It appeared after the save looked, and it belongs to %s, who alone (with "
                       "the folder's owner) may remove it: ask them to, or %s.",
                       who, copy);
        if (who[0] != '\0')
            return put(out, size,
                       "It appeared after the save looked, and it belongs to %s: ask them what it "
                       "is, or remove it and save again.",
                       who);
        return put(out, size,
                   "It appeared after the save looked: another save of %s may be running now. "
                   "If none is, remove it and save again.",
                   name);
    }
    return put(out, size, "%s.", capitalized(copy));
}

// Gives the rest of a sentence whose subject is the journal, or an empty text when it was removed
// or kept and there is nothing to tell.
const char* own_journal_end(const AreaFile& file, char* out, std::size_t size) {
    const JournalGone& end = file.own_end;
    // Used where the journal may live on under another name. Names of one file share its bytes, so
    // emptying it through the descriptor empties it under each of them.
    const char* emptied = end.emptied ? "it was emptied first, so it can put nothing back"
                                      : "it could not be emptied: should it come back beside the "
                                        "file, remove it";
    switch (end.end) {
        case JournalEnd::gone:
            return put(out, size,
                       "was gone when the save came to remove it (%s): someone moved it away; %s",
                       std::strerror(end.error), emptied);
        case JournalEnd::elsewhere:
            return put(out, size,
                       "had been moved or linked to another name by someone, and what stood in "
                       "its place was removed; %s",
                       emptied);
        case JournalEnd::not_removed:
            // Not emptied, the journal still matches a file that holds every new byte, so a later
            // load takes it for a finished save's and removes it.
            if (end.emptied)
                return put(out, size,
                           "could not be removed (%s); it was emptied, so it can put nothing "
                           "back: remove it",
                           std::strerror(end.error));
            return put(out, size, "could not be removed (%s): the next load removes it",
                       std::strerror(end.error));
        case JournalEnd::removed:
        case JournalEnd::kept: break;
    }
    return put(out, size, "%s", "");
}

const char* found_journal_end(const AreaFile& file, char* out, std::size_t size) {
    // Stays null only for the two cases that return from the switch, so the texts below always
    // have words to print.
    const char* what = nullptr;
    switch (file.journal) {
        case JournalFound::torn:
            what =
                "a journal with nothing to put back (empty, or cut short before its save "
                "wrote to the file)";
            break;
        case JournalFound::finished:
            what = "the journal of a save that had finished (the file keeps its new settings)";
            break;
        case JournalFound::restored: what = "the journal of the interrupted save put back"; break;
        case JournalFound::none:
        case JournalFound::pending: return put(out, size, "%s", "");
    }
    const JournalGone& end = file.found_end;
    switch (end.end) {
        case JournalEnd::removed:
            // A restored journal that went as it should leaves this switch and gives an empty
            // text; a torn or finished one is still mentioned.
            if (file.journal == JournalFound::restored) break;
            return put(out, size, "%s, removed", what);
        case JournalEnd::kept:
            return put(out, size, "%s, left as it is: this run writes nothing", what);
        case JournalEnd::gone:
            return put(out, size, "%s, which was gone when the load came to remove it (%s)", what,
                       std::strerror(end.error));
        case JournalEnd::elsewhere:
            return put(out, size, "%s, removed; someone had given it another name as well%s", what,
                       end.emptied ? ", and it was emptied" : "");
        case JournalEnd::not_removed:
            return put(out, size, "%s, which could not be removed: %s", what,
                       std::strerror(end.error));
    }
    return put(out, size, "%s", "");
}

// Says as much as the system told, from the least to the most: with pid 812, the name "editor" and
// a lease it gives "another program (pid 812, editor) holding a lease on it".
const char* lock_holder_text(const LockHolder& holder, char* out, std::size_t size) {
    if (!holder.found) return put(out, size, "another program");
    const char* held = holder.lease ? "holding a lease on it" : "holding a lock on it";
    if (holder.pid <= 0) return put(out, size, "another program %s", held);
    // The same size as the field it copies, so a name that fits there is not cut here.
    char name[sizeof holder.name];
    printable_copy(holder.name, name, sizeof name);
    if (name[0] == '\0') return put(out, size, "another program (pid %d) %s", holder.pid, held);
    return put(out, size, "another program (pid %d, %s) %s", holder.pid, name, held);
}

const char* in_use_way_out(const LockHolder& holder) {
    // Only the first eight letters are compared, because Linux cuts command names to 15
    // characters: "vadeziro-settings" arrives as "vadeziro-settin" and still matches.
    if (holder.found && std::strncmp(holder.name, "vadeziro", 8) == 0)
        return "It is likely another run of this program on the file: try again when it is done.";
    return "Try again once that program has let go of the file.";
}

const char* user_name(uid_t uid, char* out, std::size_t size) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[1024];
    // A user number without an entry returns 0 with found left null, so both tests are needed. An
    // error, such as an entry too long for buf, also falls through to the number, as in "uid
    // 1000".
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
        // The name found points into buf, which ends with this call, so it has to be copied out
        // before the return.
        printable_copy(found->pw_name, out, size);
        return out;
    }
    return put(out, size, "uid %u", static_cast<unsigned>(uid));
}

}  // namespace vz
