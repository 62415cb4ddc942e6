/*
 * Turns a result code with its track and sector into the finished message text, then hands that
 * text out one byte at a time. A disk job's result is first mapped to a DosCode, and set() renders
 * the whole line at once, so reading only moves an index. Bytes given to answer() lie over the
 * message and are read before it, without moving its position.
 */
#include "drive/cbmdos/status.h"

namespace sim {

// There is no default case: a value cast to DosCode that matches no enumerator gets an empty text,
// leaving two commas side by side in the message.
std::string_view dos_code_text(DosCode code) {
    switch (code) {
        case DosCode::ok:
            return " OK";
        case DosCode::files_scratched:
            return " FILES SCRATCHED";
        case DosCode::read_error_header:
        case DosCode::read_error_sync:
        case DosCode::read_error_data:
        case DosCode::read_error_checksum:
        case DosCode::read_error_decoding:
        case DosCode::read_error_header_checksum:
            return "READ ERROR";
        case DosCode::write_error_verify:
        case DosCode::write_error_long:
            return " WRITE ERROR";
        case DosCode::write_protect_on:
            return " WRITE PROTECT ON";
        case DosCode::disk_id_mismatch:
            return " DISK ID MISMATCH";
        case DosCode::syntax_error:
        case DosCode::syntax_invalid_command:
        case DosCode::syntax_long_line:
        case DosCode::syntax_invalid_name:
        case DosCode::syntax_no_file:
            return "SYNTAX ERROR";
        case DosCode::file_not_found_command:
            return " FILE NOT FOUND";
        case DosCode::record_not_present:
            return " RECORD NOT PRESENT";
        case DosCode::overflow_in_record:
            return "OVERFLOW IN RECORD";
        case DosCode::file_too_large:
            return " FILE TOO LARGE";
        case DosCode::write_file_open:
            return " WRITE FILE OPEN";
        case DosCode::file_not_open:
            return " FILE NOT OPEN";
        case DosCode::file_not_found:
            return " FILE NOT FOUND";
        case DosCode::file_exists:
            return " FILE EXISTS";
        case DosCode::file_type_mismatch:
            return " FILE TYPE MISMATCH";
        case DosCode::no_block:
            return "NO BLOCK";
        case DosCode::illegal_track_sector:
        case DosCode::illegal_system_track_sector:
            return "ILLEGAL TRACK OR SECTOR";
        case DosCode::no_channel:
            return "NO CHANNEL";
        case DosCode::dir_error:
            return "DIR ERROR";
        case DosCode::disk_full:
            return " DISK FULL";
        case DosCode::dos_version:
            return "CBM DOS V2.6 1541";
        case DosCode::drive_not_ready:
            return "DRIVE NOT READY";
    }
    return "";
}

DosCode dos_code_for_job(std::uint8_t job_code) {
    // The DOS's conversion: low nibble; $F is "no drive"; 0 (from 16) is a
    // decoding error; else (code OR $20) - 2 read as decimal: 2 -> 20 ... $B -> 29.
    const std::uint8_t c = job_code & 0x0F;
    // Must come before the test for $0C and up, which would otherwise turn $F into ok.
    if (c == 0x0F) return DosCode::drive_not_ready;
    if (c == 0) return DosCode::read_error_decoding;
    if (c == 1) return DosCode::ok;
    if (c >= 0x0C) return DosCode::ok;  // never occurs; read as no error
    // Only 2 to $B get here, giving 20 to 29, each a DosCode enumerator. For example, $27 keeps 7
    // and becomes 25, a write error.
    return DosCode(20 + (c - 2));
}

namespace {

// Always appends exactly two characters: 5 gives "05", 200 gives "00", and 300 is first cut to 44.
void two_digits(std::string& out, int value) {
    // The job's track and sector registers are bytes; the message has room
    // for two digits. Choice: larger values show their last two digits.
    const int v = (value & 0xFF) % 100;
    out += char('0' + v / 10);
    out += char('0' + v % 10);
}

}  // namespace

void StatusChannel::set(DosCode code, int track, int sector) {
    code_ = code;
    text_.clear();
    two_digits(text_, int(code));
    text_ += ',';
    text_ += dos_code_text(code);
    text_ += ',';
    two_digits(text_, track);
    text_ += ',';
    two_digits(text_, sector);
    text_ += '\r';
    // Both read positions start over with the new text, which always ends in a CR and so is never
    // empty; byte() indexes it unchecked.
    pos_ = 0;
    answer_.clear();
}

// Replaces any answer still unread. An empty vector leaves the message itself next to be read.
void StatusChannel::answer(std::vector<std::uint8_t> bytes) {
    answer_ = std::move(bytes);
    answer_pos_ = 0;
}

void StatusChannel::advance() {
    if (!answer_.empty()) {
        // Clearing on the last byte keeps answer_pos_ inside the vector whenever it is not empty,
        // as byte() needs.
        if (++answer_pos_ == answer_.size()) answer_.clear();
        return;
    }
    // No answer is left here, so at_end() tests the message, and pos_ never passes the CR.
    if (at_end())
        set(DosCode::ok);
    else
        ++pos_;
}

}  // namespace sim
