// The words that both programs use for what the file core reports about a
// journal and a lock, so that each is worded once: why a journal was
// refused, what to do about one that stops a run, and who holds a lock.
// Each program puts them in its own sentences; nothing here prints.
//
// Each function writes a NUL-terminated text into out (size bytes, cut to
// fit) and returns out. Names that come from the system (a user's, a
// command's) are shown with every byte that is no printable ASCII as "?".
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "area/area_file.hpp"

namespace vz {

// Whether a refused journal is no journal of this program's at all (a link,
// another user's, one that others may write, not a journal's bytes), rather
// than one of its own that does not fit this file or its last save.
bool journal_not_ours(JournalFault fault);

// Why a journal was refused, as a clause: "it is a symbolic link", "it
// belongs to another user (mallory)", "it was written for another file".
const char* journal_reason(const AreaFile& file, char* out, std::size_t size);

// What the journal that stopped a run likely is and what to do about it,
// as sentences naming `name` (the file as the user gave it): for a journal
// refused (journal_foreign), for one whose name was taken when the save
// came to make it (journal_failed with EEXIST), and for one that a load
// could not remove (`found_end`).
const char* journal_way_out(const AreaFile& file, AreaStatus status, const char* name, char* out,
                            std::size_t size);

// What became of the save's own journal when it was not removed cleanly
// (`own_end` gone, elsewhere or not_removed), as a clause after "its
// journal NAME": "was gone when the save came to remove it (No such file or
// directory): someone moved it; it was emptied first, so it can put nothing
// back". Empty for a journal removed.
const char* own_journal_end(const AreaFile& file, char* out, std::size_t size);

// What a load found and removed, in one clause for a line of its own: "an
// unfinished journal, removed (its save never wrote to the file)". Empty
// when there is nothing to tell. A removal that failed adds its reason.
const char* found_journal_end(const AreaFile& file, char* out, std::size_t size);

// Who holds the file: "another program (pid 4242, cat) holding a lock on
// it", or as much of that as the system told.
const char* lock_holder_text(const LockHolder& holder, char* out, std::size_t size);

// What to do when the file is in use: one sentence.
const char* in_use_way_out(const LockHolder& holder);

// A user's name, or "uid N" where the system knows none.
const char* user_name(uid_t uid, char* out, std::size_t size);

}  // namespace vz
