// The options as one table: adding an option is one entry here and one case
// in apply_option; the help lines are made from the table.
#include "kdisk/command_line.h"

#include "kdisk/text.h"
#include "platform/platform.h"

namespace {

// The order carries no meaning: table entries hold their own id, and apply_option switches on it.
enum option_id {
    OPTION_DEVICE,
    OPTION_CABLE,
    OPTION_RETRIES,
    OPTION_TRACKS,
    OPTION_ERROR_MAP,
    OPTION_KEEP_PARTIAL,
    OPTION_FORCE,
    OPTION_NO_PROGRESS,
    OPTION_QUIET,
    OPTION_MAP,
    OPTION_MACHINE,
    OPTION_STANDARD,
    OPTION_YES,
    OPTION_QUICK,
    OPTION_TYPE,
    OPTION_HELP,
    OPTION_VERSION,
};

struct option_entry {
    const char* name;   // "retries": --retries, and /RETRIES on DOS
    // Lower case in the table, since the DOS help makes the capital by arithmetic from 'a'.
    char letter;        // 'q': -q, and /Q on DOS; 0 for none
    // The parser goes by this too: with a name here the option takes a value, with null a value
    // attached to the long or switch form is refused.
    const char* value;  // the value's name in the help; null for none
    const char* help;
    option_id id;
};

// Searched from the top, so of two entries with the same name or letter the second would not be
// reached. The help prints them in this order.
const option_entry option_table[] = {
    {"device", 'd', "N", "the drive's device number, 8 to 11 (default 8)", OPTION_DEVICE},
    {"cable", 'c', "N", "the cable: 0 Tamlink, 1 X1541 (default 1)", OPTION_CABLE},
    {"retries", 0, "N", "read: tries more of a bad sector, 0-100 (default 2)", OPTION_RETRIES},
    {"tracks", 0, "N", "read: 35 or 40 tracks (default 35)", OPTION_TRACKS},
    {"error-map", 0, "WHEN", "read: error bytes in the image: auto, always, never",
     OPTION_ERROR_MAP},
    {"keep-partial", 0, 0, "a run stopped part-way keeps what it read (.part)",
     OPTION_KEEP_PARTIAL},
    {"force", 'f', 0, "write also where no regular file stands (link...)", OPTION_FORCE},
    {"no-progress", 0, 0, "no progress line (none when output is no terminal)", OPTION_NO_PROGRESS},
    {"quiet", 'q', 0, "results and failures only, no notes", OPTION_QUIET},
    {"map", 0, 0, "read: the disk map also when output is no terminal", OPTION_MAP},
    {"machine", 0, 0, "dir, status: tab-separated fields, for programs", OPTION_MACHINE},
    {"standard", 0, 0, "the drive's standard protocol only", OPTION_STANDARD},
    {"yes", 'y', 0, "a command that overwrites the disk asks nothing", OPTION_YES},
    {"quick", 0, 0, "format: a new name only, on a formatted disk", OPTION_QUICK},
    {"type", 0, "TYPE", "put: prg, seq or usr (default by the extension)", OPTION_TYPE},
    {"help", 'h', 0, "this text", OPTION_HELP},
    {"version", 0, 0, "the program's version", OPTION_VERSION},
};

// Off while the command line is only looked at (see kdisk_port_to_claim).
bool reporting = true;

// The parser's messages, the usage line among them, go through here, so one flag silences a whole
// reading.
template <typename... Values>
void report(const char* format, Values... values) {
    if (reporting) console_error_printf(format, values...);
}

// Decides whether '/' starts an option, whether long names and the words of the error-map option
// ignore case, and how the help is written.
bool dos_style() {
    return platform_conventions() == PLATFORM_DOS;
}

// How the user typed an option, for messages: "--retries", "-d" or "/RETRIES".
struct typed_option {
    const option_entry* entry;
    // A copy, because the typed name may run on into "=value" and then has no zero of its own.
    char shown[32];
};

// The entry may be null: callers build this first, so that the message about an unknown option can
// still show what was typed.
typed_option typed_as(const option_entry* entry, const char* text, uint16_t length) {
    typed_option typed;
    typed.entry = entry;
    text_buffer b;
    text_start(&b, typed.shown, sizeof typed.shown);
    text_add_part(&b, text, length);
    return typed;
}

void refuse_value(const typed_option& typed, const char* wanted, const char* value) {
    report("kdisk: %s takes %s, not '%s'\n", typed.shown, wanted, value);
}

// The limits do the checking and the wanted text only explains them, so the two are changed
// together. The result is used only after true.
bool apply_number(const typed_option& typed, const char* value, int32_t low, int32_t high,
                  const char* wanted, int32_t* result) {
    if (read_whole_number(value, low, high, result)) return true;
    refuse_value(typed, wanted, value);
    return false;
}

// False after a refusal (printed).
bool apply_option(const typed_option& typed, const char* value, kdisk_command_line* out,
                  command_line_outcome* stop) {
    kdisk_options& o = out->options;
    int32_t n = 0;
    // Values go straight into the result, so the last one wins: "--retries 3 --retries 5" leaves
    // 5. Only help and version touch stop; the rest leave it as the caller set it.
    switch (typed.entry->id) {
        case OPTION_DEVICE:
            if (!apply_number(typed, value, 8, 11, "8 to 11", &n)) return false;
            o.device = uint8_t(n);
            return true;
        case OPTION_CABLE:
            if (!apply_number(typed, value, 0, 1, "0 (Tamlink) or 1 (X1541)", &n)) return false;
            o.cable = uint8_t(n);
            return true;
        case OPTION_RETRIES:
            if (!apply_number(typed, value, 0, 100, "0 to 100", &n)) return false;
            o.retries = int16_t(n);
            return true;
        case OPTION_TRACKS:
            // The range alone would let 37 through, so the second test keeps just its two ends. It
            // comes after the read because n has its value only once that succeeded.
            if (!read_whole_number(value, 35, 40, &n) || (n != 35 && n != 40)) {
                refuse_value(typed, "35 or 40", value);
                return false;
            }
            o.tracks = int16_t(n);
            return true;
        case OPTION_ERROR_MAP: {
            // On DOS "ALWAYS" is as good as "always"; elsewhere the case must match. The file type
            // further down ignores case on both.
            const bool fold = dos_style();
            if (fold ? text_equal_folded(value, "auto") : text_equal(value, "auto")) {
                o.error_map = ERROR_MAP_AUTO;
            } else if (fold ? text_equal_folded(value, "always") : text_equal(value, "always")) {
                o.error_map = ERROR_MAP_ALWAYS;
            } else if (fold ? text_equal_folded(value, "never") : text_equal(value, "never")) {
                o.error_map = ERROR_MAP_NEVER;
            } else {
                refuse_value(typed, "auto, always or never", value);
                return false;
            }
            return true;
        }
        case OPTION_KEEP_PARTIAL:
            o.keep_partial = true;
            return true;
        case OPTION_FORCE:
            o.force = true;
            return true;
        case OPTION_NO_PROGRESS:
            o.progress = false;
            return true;
        case OPTION_QUIET:
            o.quiet = true;
            return true;
        case OPTION_MAP:
            o.map = true;
            return true;
        case OPTION_MACHINE:
            o.machine = true;
            return true;
        case OPTION_STANDARD:
            o.standard = true;
            return true;
        case OPTION_YES:
            o.yes = true;
            return true;
        case OPTION_QUICK:
            o.quick = true;
            return true;
        case OPTION_TYPE: {
            const char* names[] = {"prg", "seq", "usr"};
            const char letters[] = {'P', 'S', 'U'};
            // The two arrays go together by index: "seq" is found at 1 and gives 'S'.
            for (int i = 0; i < 3; i++) {
                if (text_equal_folded(value, names[i])) {
                    o.file_type = letters[i];
                    return true;
                }
            }
            refuse_value(typed, "prg, seq or usr", value);
            return false;
        }
        case OPTION_HELP:
            *stop = COMMAND_LINE_HELP;
            return true;
        case OPTION_VERSION:
            *stop = COMMAND_LINE_VERSION;
            return true;
    }
    // Reached only by an id without a case above; the command line is then refused with no
    // message.
    return false;
}

// The length marks the end of the name, as the text may go on with "=value" or ":value".
const option_entry* find_by_name(const char* name, uint16_t length, bool fold_case) {
    for (const option_entry& e : option_table)
        if (text_equal_part(name, length, e.name, fold_case)) return &e;
    return 0;
}

const option_entry* find_by_letter(char letter, bool fold_case) {
    // Both sides are raised to capitals, so "/q" and "/Q" find the same entry. Without folding,
    // "-Q" does not find 'q'.
    if (fold_case && letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    for (const option_entry& e : option_table) {
        char own = e.letter;
        if (fold_case && own >= 'a' && own <= 'z') own = char(own - 'a' + 'A');
        // Options without a letter hold 0 here and must not match anything.
        if (own && own == letter) return &e;
    }
    return 0;
}

struct argument_walk {
    int argc;
    char** argv;
    // Shared with the main loop: take_value moves it on to a value it uses, so the loop does not
    // read that value again as an argument.
    int at;  // the argument being read
};

// The value of an option that takes one: given with it, or the next argument.
const char* take_value(argument_walk* walk, const char* attached, const typed_option& typed) {
    // An empty attached value still counts as given: "--retries=" passes on an empty text and does
    // not reach for the next argument.
    if (attached) return attached;
    // The next argument is taken whatever it looks like, so in "--device --quiet" the value is
    // "--quiet", which the option then has to accept or refuse.
    if (walk->at + 1 < walk->argc) return walk->argv[++walk->at];
    report("kdisk: %s needs a value\n", typed.shown);
    return 0;
}

// "--name", "--name=value".
bool read_long_option(argument_walk* walk, kdisk_command_line* out, command_line_outcome* stop) {
    const char* arg = walk->argv[walk->at];
    // For "--retries=3" the length is 7, the attached value "3", and messages show the first 9
    // characters, "--retries".
    const char* name = arg + 2;
    uint16_t length = 0;
    while (name[length] && name[length] != '=') length++;
    const char* attached = name[length] == '=' ? name + length + 1 : 0;
    const typed_option typed =
        typed_as(find_by_name(name, length, dos_style()), arg, uint16_t(length + 2));
    if (!typed.entry) {
        report("kdisk: unknown option %s (see --help)\n", typed.shown);
        return false;
    }
    if (!typed.entry->value && attached) {
        report("kdisk: %s takes no value\n", typed.shown);
        return false;
    }
    // Null means that the value was missing and this has been reported; the test below then keeps
    // it from apply_option.
    const char* value = typed.entry->value ? take_value(walk, attached, typed) : "";
    return value && apply_option(typed, value, out, stop);
}

// "-q", "-qf", "-d 9", "-d9".
bool read_short_options(argument_walk* walk, kdisk_command_line* out, command_line_outcome* stop) {
    const char* arg = walk->argv[walk->at];
    for (const char* p = arg + 1; *p; p++) {
        // Built from the letter, since in a group it stands away from its hyphen: "-qx" is
        // reported as "-x".
        const char shown[3] = {'-', *p, 0};
        const typed_option typed = typed_as(find_by_letter(*p, false), shown, 2);
        if (!typed.entry) {
            report("kdisk: unknown option %s (see --help)\n", typed.shown);
            return false;
        }
        if (!typed.entry->value) {
            if (!apply_option(typed, "", out, stop)) return false;
            continue;
        }
        // An option with a value ends the group, because the rest of the argument is that value:
        // "-qd9" sets quiet, then device 9. With nothing left, as in "-qd 9", the next argument
        // serves.
        const char* value = take_value(walk, p[1] ? p + 1 : 0, typed);
        return value && apply_option(typed, value, out, stop);
    }
    return true;
}

// "/Q", "/RETRIES=3", "/RETRIES:3", "/?" (DOS).
bool read_switch(argument_walk* walk, kdisk_command_line* out, command_line_outcome* stop) {
    const char* arg = walk->argv[walk->at];
    // Handled before the lookup, as '?' is no letter in the table.
    if (text_equal(arg, "/?")) {
        *stop = COMMAND_LINE_HELP;
        return true;
    }
    const char* name = arg + 1;
    uint16_t length = 0;
    while (name[length] && name[length] != '=' && name[length] != ':') length++;
    const char* attached = name[length] ? name + length + 1 : 0;
    // One character is a letter, more are a name. So "/Q" and "/QUIET" both work, but "/QF" is
    // looked up as a name and not split up as "-qf" is.
    const option_entry* entry =
        length == 1 ? find_by_letter(name[0], true) : find_by_name(name, length, true);
    const typed_option typed = typed_as(entry, arg, uint16_t(length + 1));
    if (!entry) {
        report("kdisk: unknown switch %s (see /?)\n", typed.shown);
        return false;
    }
    if (!entry->value && attached) {
        report("kdisk: %s takes no value\n", typed.shown);
        return false;
    }
    const char* value = entry->value ? take_value(walk, attached, typed) : "";
    return value && apply_option(typed, value, out, stop);
}

bool is_option(const char* arg) {
    if (arg[0] == '-' && arg[1] != 0) return true;  // a lone "-" is an argument
    // Elsewhere a leading '/' is an ordinary argument, such as an absolute path.
    return dos_style() && arg[0] == '/' && arg[1] != 0;
}

// The first argument: an LPT number, 1 to 4, as written.
bool read_port(const char* text, kdisk_options* options) {
    int32_t port = 0;
    if (!read_whole_number(text, 1, 4, &port)) {
        report("kdisk: the port is an LPT number, 1 to 4, not '%s'\n", text);
        return false;
    }
    options->port = int16_t(port);
    return true;
}

void print_usage_line() {
    report("usage: kdisk [OPTIONS] PORT COMMAND [ARGUMENTS] (kdisk %s lists them)\n",
           dos_style() ? "/?" : "--help");
}

}  // namespace

// The help texts in option_table state the defaults for device, cable, retries, tracks and error
// map in words, so a change here needs one there.
void default_options(kdisk_options* options) {
    // No LPT number. After COMMAND_LINE_RUN it has been replaced by 1 to 4, since a command is
    // accepted only once a port was read.
    options->port = 0;
    options->device = 8;
    options->cable = 1;
    options->retries = 2;
    options->tracks = 35;
    options->error_map = ERROR_MAP_AUTO;
    options->keep_partial = false;
    options->force = false;
    options->progress = true;
    options->quiet = false;
    options->map = false;
    options->machine = false;
    options->standard = false;
    options->yes = false;
    options->quick = false;
    options->file_type = 0;
}

command_line_outcome look_at_kdisk_command_line(int argc, char** argv, kdisk_command_line* out) {
    // The same reading with the messages off, filling the result in the same way. The flag goes
    // back on before the return, or the real reading would refuse without a word.
    reporting = false;
    const command_line_outcome outcome = read_kdisk_command_line(argc, argv, out);
    reporting = true;
    return outcome;
}

// Options may stand anywhere among the port, the command and its arguments, which are told apart
// by their order alone. The command and arguments are kept as pointers into argv, so argv has to
// outlive the result.
command_line_outcome read_kdisk_command_line(int argc, char** argv, kdisk_command_line* out) {
    default_options(&out->options);
    out->command = 0;
    out->argument_count = 0;
    bool port_given = false;
    bool options_end = false;
    argument_walk walk{argc, argv, 1};
    for (; walk.at < argc; walk.at++) {
        const char* arg = argv[walk.at];
        // Only the first "--" is dropped. What follows is no longer tested for options, so an
        // argument may begin with '-', and a second "--" is an argument itself.
        if (!options_end && text_equal(arg, "--")) {
            options_end = true;
            continue;
        }
        if (!options_end && is_option(arg)) {
            command_line_outcome stop = COMMAND_LINE_RUN;
            bool taken = false;
            // A '/' gets this far only on DOS, because is_option lets it through only there.
            if (arg[0] == '/')
                taken = read_switch(&walk, out, &stop);
            else if (arg[1] == '-')
                taken = read_long_option(&walk, out, &stop);
            else
                taken = read_short_options(&walk, out, &stop);
            if (!taken) return COMMAND_LINE_REFUSED;
            // Help and version end the reading at once, so what comes after them is not checked:
            // "--help --nonsense" gives the help, "--nonsense --help" a refusal.
            if (stop != COMMAND_LINE_RUN) return stop;
            continue;
        }
        if (!port_given) {
            if (!read_port(arg, &out->options)) return COMMAND_LINE_REFUSED;
            port_given = true;
        } else if (!out->command) {
            out->command = arg;
        } else if (out->argument_count < KDISK_MAX_ARGUMENTS) {
            out->arguments[out->argument_count++] = arg;
        } else {
            report("kdisk: %s\n", "too many arguments");
            return COMMAND_LINE_REFUSED;
        }
    }
    // This covers a missing port as well: without one, no argument could have become the command.
    if (!out->command) {
        print_usage_line();
        return COMMAND_LINE_REFUSED;
    }
    // A progress line is for a person watching, never for a file.
    if (!console_output_is_terminal()) out->options.progress = false;
    return COMMAND_LINE_RUN;
}

void print_option_help() {
    const bool dos = dos_style();
    for (const option_entry& e : option_table) {
        char left[40];
        text_buffer b;
        text_start(&b, left, sizeof left);
        text_add(&b, "  ");
        // The device entry becomes "/D, /DEVICE=N" on DOS and "-d, --device N" elsewhere, each
        // after two spaces.
        if (dos) {
            if (e.letter) {
                const char letter[] = {'/', char(e.letter - 'a' + 'A'), ',', ' ', 0};
                text_add(&b, letter);
            }
            text_add_char(&b, '/');
            for (const char* c = e.name; *c; c++)
                text_add_char(&b, *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c);
            if (e.value) text_add_char(&b, '=');
        } else {
            if (e.letter) {
                const char letter[] = {'-', e.letter, ',', ' ', 0};
                text_add(&b, letter);
            }
            text_add(&b, "--");
            text_add(&b, e.name);
            if (e.value) text_add_char(&b, ' ');
        }
        if (e.value) text_add(&b, e.value);
        // The left part is padded to 24 columns to line up the help texts; a longer one would push
        // its own text to the right.
        console_printf("%-24s%s\n", left, e.help);
    }
    if (dos) console_printf("  (/? is help; -q, --quiet and --retries=N work too)\n");
}
