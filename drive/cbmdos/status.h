// The drive's status message: the error code with its text and the track
// and sector it concerns, read from channel 15 as "NN,TEXT,TT,SS" + CR.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Status codes this drive gives.
enum class DosCode : std::uint8_t {
    ok = 0,
    files_scratched = 1,
    read_error_header = 20,
    read_error_sync = 21,
    read_error_data = 22,
    read_error_checksum = 23,
    read_error_decoding = 24,
    write_error_verify = 25,
    write_protect_on = 26,
    read_error_header_checksum = 27,
    write_error_long = 28,
    disk_id_mismatch = 29,
    syntax_error = 30,
    syntax_invalid_command = 31,
    syntax_long_line = 32,
    syntax_invalid_name = 33,
    syntax_no_file = 34,
    file_not_found_command = 39,
    record_not_present = 50,
    overflow_in_record = 51,
    file_too_large = 52,
    write_file_open = 60,
    file_not_open = 61,
    file_not_found = 62,
    file_exists = 63,
    file_type_mismatch = 64,
    no_block = 65,
    illegal_track_sector = 66,
    illegal_system_track_sector = 67,
    no_channel = 70,
    dir_error = 71,
    disk_full = 72,
    dos_version = 73,
    drive_not_ready = 74,
};

// A failure with the track and sector it concerns.
struct DosError {
    DosCode code = DosCode::ok;
    int track = 0;
    int sector = 0;
    bool failed() const { return code != DosCode::ok; }
};

// The text the drive sends for a code, leading spaces included.
std::string_view dos_code_text(DosCode code);

// The controller's job result (a D64 error byte) as the DOS reports it.
DosCode dos_code_for_job(std::uint8_t job_code);

class StatusChannel {
  public:
    StatusChannel() { set(DosCode::dos_version); }

    // A new message; reading starts again at its first byte.
    void set(DosCode code, int track = 0, int sector = 0);
    void set(const DosError& e) { set(e.code, e.track, e.sector); }
    DosCode code() const { return code_; }
    const std::string& message() const { return text_; }  // with the CR

    // Bytes that a memory read (M-R) puts before the message (its CR
    // included): read first, EOI on the last, then the message again. A new
    // message drops them.
    void answer(std::vector<std::uint8_t> bytes);

    // Reading: the byte at the read position, EOI on the CR.
    std::uint8_t byte() const {
        return answer_.empty() ? std::uint8_t(text_[pos_]) : answer_[answer_pos_];
    }
    bool at_end() const {
        return answer_.empty() ? pos_ + 1 == text_.size() : answer_pos_ + 1 == answer_.size();
    }
    // Past the CR the message becomes "00, OK,00,00", as the drive resets it
    // when it sends the CR.
    void advance();

  private:
    DosCode code_ = DosCode::ok;
    std::string text_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> answer_;
    std::size_t answer_pos_ = 0;
};

}  // namespace sim
