// vyxdiag(1). The options and keys come from the command line's tables and
// the paragraphs it shares with --help; the rest (what the program does,
// the menu, the files, the examples) is written here.
#include <cctype>
#include <string>

#include "app/command_line.h"
#include "app/version.h"
#include "packaging/manual.h"
#include "packaging/results.h"

namespace packaging {
namespace {

// Text as roff reads it: a backslash is \e, a minus \- (so it is not
// hyphenated into a dash), a line that would start with a control
// character is guarded with \&.
std::string roff(const std::string& text) {
  // The result depends on the order of the steps in the loop: the guard is decided from the
  // character before, then line_start is set for the next one, then the character itself is added.
  // So ".img" becomes "\&.img", and "a\b-c" becomes "a\eb\-c".
  std::string out;
  // The start of the text counts as the start of a line, since the caller may put it there; in the
  // middle of a line the guard does no harm, as \& prints nothing and has no width.
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// A --help paragraph as one roff paragraph: its line breaks are only for
// the 80-column terminal.
std::string flow(const std::string& text) {
  // Trailing newlines go first, or they would turn into blanks at the end. The newline added after
  // roff() is then the only one, so the caller can put a macro straight after the result; an empty
  // text gives just that newline.
  std::string out = text;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  for (char& c : out)
    if (c == '\n') c = ' ';
  // The breaks are already blanks when roff() runs, so it can guard only the first character of
  // the paragraph.
  return roff(out) + "\n";
}

// Markdown text of the results table as roff: `code` spans in bold.
std::string from_markdown(const std::string& text) {
  // The text is cut at each backtick and the pieces are in turn plain and code. A text that starts
  // with a backtick gives an empty plain piece first, which adds nothing, so "`x` y" comes out as
  // a bold x followed by a plain " y".
  std::string out;
  std::size_t start = 0;
  bool code = false;
  while (start <= text.size()) {
    std::size_t tick = text.find('`', start);
    if (tick == std::string::npos) tick = text.size();
    // Each piece is escaped before the font changes are put around it; escaping the finished
    // string would turn the backslash of \fB into \e and print the codes.
    const std::string piece = roff(text.substr(start, tick - start));
    out += code ? "\\fB" + piece + "\\fR" : piece;
    code = !code;
    // With no backtick left, tick is the size and start goes past it, which ends the loop. A code
    // span that is never closed runs to the end of the text and still gets its \fR.
    start = tick + 1;
  }
  return out;
}

// The font is set inside the line and not with the .B macro, so that bold and italic pieces can be
// joined on one line, as in an option's tag. \fR goes back to roman, not to the font before, so
// these must not be nested.
std::string bold(const std::string& text) {
  return "\\fB" + roff(text) + "\\fR";
}
std::string italic(const std::string& text) {
  return "\\fI" + roff(text) + "\\fR";
}

// The part of a --help paragraph after "Exit status: ", as a sentence.
std::string exit_status_text() {
  // The section heading already says EXIT STATUS, so the lead is cut off and the next word starts
  // the sentence. A text without the lead is kept whole.
  std::string text = app::kHelpExitStatus;
  const std::string lead = "Exit status: ";
  if (text.rfind(lead, 0) == 0) text = text.substr(lead.size());
  // The cast matters because toupper is defined only for unsigned char values and EOF, and a plain
  // char can be negative. A digit stays as it is.
  text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// This text is roff already and goes into the page as it stands; passing it through roff() would
// escape its macros. New text here must therefore write its own \- and \e. The .PP at the end
// opens the paragraph that man_page() fills with kHelpDefaultMachine, so the two must stay next to
// each other.
const char* const kDescription = R"roff(.B vyxdiag
is the sample and diagnostic program for a PCI SCSI host adapter built on a
VYX SCSI I/O processor.
It finds the controller through the PCI BIOS, lets you choose one when
several are listed, resets the chip and the SCSI bus, loads its script
program, proves that the chip runs it, and probes SCSI ids 0 to 6.
Then a menu runs single SCSI commands against the disks (see
.BR "MENU CHOICES" ).
.PP
The PC it runs on is simulated: real-mode memory, I/O ports and a PCI BIOS,
the controller with its register window, its SCSI bus, and SCSI\-2 disks on
raw image files (or in memory).
Options describe other machines: more disks, other images, misbehaving
targets, several controllers, another PCI BIOS.
Nothing sleeps: the machine's clock is virtual, so the same options and the
same input always give the same output
.RB ( \-\-realtime
paces it to the wall clock instead).
.PP
Answers are read a line at a time; a key wait ("Hit any key to continue.")
takes one key, without Enter.
At the part prompt type
.B 0
and Enter, any key after the probe, and
.B 0
and Enter at the menu to quit.
With piped input each answer is one line, and a key wait takes the next
character.
.PP
)roff";

// In each entry .TP takes the one line after it as the tag, and the lines up to the next .TP are
// its indented text. A choice and its name must therefore stay on a single line.
const char* const kMenu = R"roff(.SH "MENU CHOICES"
A drive is a SCSI id, 0 to 6.
Read, Write and Mode sense ask for the drive and their numbers on one line
("Input drive, block, number:"); the other choices on a drive ask
"Drive #? :" first.
Answers are decimal numbers (0x hex is for the options' numbers only); an
answer stops at the first character that is not part of one, and a field
left out keeps its earlier value.
A choice the menu does not know shows the menu again.
.TP
.B 0 \-\- Quit
end the program (exit status 1); the end of the input does the same
.TP
.B 1 \-\- Drive_info
the drive's INQUIRY data in hex
.TP
.B 2 \-\- Read
read blocks ("drive, block, number") into the data buffer and show them in
hex, 512 bytes of each block
.TP
.B 3 \-\- Write
write the data buffer to blocks ("drive, block, number")
.TP
.B 4 \-\- Mode sense
show a drive's mode data ("drive, page code, length"); a length beyond the
drive's mode data shows "Phase mismatch ...  Expecting STATUS phase." first,
as the script expects the whole length, and then the data
.TP
.B 5 \-\- Request sense
show a drive's sense data
.TP
.B 6 \-\- Sync neg
negotiate synchronous transfer with a drive
.TP
.B 7 \-\- Format unit
format a drive, once "Are you sure you want to format the drive?" is
answered with y and Enter
.TP
.B 8 \-\- Put pattern in buffer
put the bytes FF FE ... 01 00 in the first 256 bytes of the data buffer
.TP
.B 9 \-\- Prepare drive for DOS
write an empty FAT volume (65535 blocks of 512 bytes) to a drive, once the
same question as for Format unit is answered with y; a drive whose blocks
are not of 512 bytes is refused before the question
.TP
.B 10 \-\- Display all registers
the controller's registers in hex
.TP
.B 11 \-\- Debug test
write and read back a scratch register
)roff";

// Every result number, from the table the README's comes from.
std::string results_section() {
  // The introduction explains the numbers as a group and is written by hand; only the list after
  // it follows the table, so a change to how a command prints its result has to be made here as
  // well.
  std::string out = R"roff(.SH RESULTS
A menu command ends with a result number: Write, Sync neg and Format unit
print it as "error = N"; Read and Mode sense dump the data when it is 0 and
print "error = N" otherwise; Drive_info dumps the INQUIRY data for 0, prints
"That drive is not connected to the system" for 7 and "Some error occured, #
N" for any other.
The number says how the script run ended, not what the target answered: 0
with "status = 2" is a command that ran to its end on the bus and that the
target refused (CHECK CONDITION: Request sense says why).
The negative numbers are the script's error interrupts 0xFF01 to 0xFF07 read
as signed 16\-bit numbers.
Each number, what it means and what the program prints before it:
)roff";
  for (const ResultRow& r : result_rows()) {
    // The number goes through roff() for its sign: -255 is written as \-255, which prints as a
    // minus.
    out += ".TP\n.B " + roff(std::to_string(r.number)) + "\n" + from_markdown(r.meaning) + "\n";
    // .br starts a new line inside the same entry, where .PP would end its indent. A row with an
    // empty text gets no such line, while the word "nothing" is printed like any other text; the
    // pointer itself must not be null.
    if (*r.printed != '\0') out += ".br\nprinted before it: " + from_markdown(r.printed) + "\n";
  }
  return out;
}

// .RI and .BR switch fonts from one argument to the next and join them without blanks, which is
// how a bracket stays roman beside an italic path. A blank that is to be printed has to be inside
// quotes, as in ", " between two variable names.
const char* const kFilesAndEnvironment = R"roff(.SH FILES
.TP
.I $XDG_DATA_HOME/vyxdiag/disk0.img
the default machine's disk, a sparse 64 MiB image created on first use
.RI ( ~/.local/share/vyxdiag/disk0.img
without
.BR XDG_DATA_HOME ).
What one session writes the next one reads; delete the file to start again
from an empty disk.
An image is locked while the program runs: a second program on the same
image is refused.
.SH ENVIRONMENT
.TP
.B XDG_DATA_HOME
where the default image lives, when set to an absolute path
.TP
.B HOME
the default image is under
.I $HOME/.local/share
when
.B XDG_DATA_HOME
is unset, empty or not absolute
.TP
.BR LIBISCSI_CHAP_USERNAME ", " LIBISCSI_CHAP_PASSWORD
the CHAP user and password for an
.B iscsi=
target whose URL gives none (libiscsi reads them), so that the password
stays off the command line
.TP
.BR LIBISCSI_CHAP_TARGET_USERNAME ", " LIBISCSI_CHAP_TARGET_PASSWORD
the target's user and password for mutual CHAP, when the URL's
.B target_user=
and
.B target_password=
give none: the target must then prove itself at login, or the disk is refused
)roff";

// Between .nf and .fi the lines are kept as written, so a command is not refilled. \e prints a
// backslash: '0\en\en0\en' reads as '0\n\n0\n' on the page, which answers 0 at the part prompt,
// gives the newline as the key after the probe, and answers 0 at the menu.
const char* const kExamples = R"roff(.SH EXAMPLES
A whole session from a pipe: choose part 0, a key after the probe, Quit.
.PP
.RS
.nf
printf '0\en\en0\en' | vyxdiag
.fi
.RE
.PP
Read block 0 of a disk whose target gives a parity error on reads:
.PP
.RS
.nf
printf '0\en\en2\en0,0,1\en0\en' | vyxdiag \-\-target 0:image=a.img,fault=parity:read
.fi
.RE
.PP
The same session with a trace of the SCSI bus in
.IR trace.txt :
.PP
.RS
.nf
printf '0\en\en2\en0,0,1\en0\en' | vyxdiag \-\-target 0:image=a.img \-\-trace trace.txt
.fi
.RE
.PP
Two controllers, each with a disk; each gets free bases of its own:
.PP
.RS
.nf
vyxdiag \-\-controller device=1 \-\-target 0:image=a.img \e
  \-\-controller device=3 \-\-target 2:image=b.img
.fi
.RE
.PP
A script of one's own: its words, then a run of it against a disk, with
its data area dumped afterwards:
.PP
.RS
.nf
vyxdiag \-\-assemble read.s
vyxdiag \-\-run\-script read.s \-\-target 0:image=a.img \-\-dump buffer,512
.fi
.RE
.PP
A script run on the second of two controllers, against the disk on its bus:
.PP
.RS
.nf
vyxdiag \-\-run\-script tur.s \-\-controller device=1 \e
  \-\-controller device=2 \-\-target 0:image=b.img \-\-on\-controller 2
.fi
.RE
.SH "SEE ALSO"
The README and the further documentation installed with the program, in
.I share/doc/vyxdiag
under the installation prefix
.RI ( /usr/share/doc/vyxdiag
from the Debian package): the bus trace
.RI ( docs/trace.md ),
the waveforms
.RI ( docs/waveforms.md
and the GTKWave save file
.IR docs/scsi\-bus.gtkw ),
and how a disk on a real iSCSI target differs from an image disk
.RI ( docs/real\-target\-differences.md ).
.PP
.BR gtkwave (1),
.BR mtools (1),
.BR sigrok\-cli (1),
.BR tgtd (8),
.BR xxd (1)
)roff";

}  // namespace

// Each piece must end with a newline, as roff knows a macro only at the start of a line; a piece
// without one would turn the next heading into plain text.
std::string man_page() {
  std::string page;
  // The date of the release, as its changelog entry gives it.
  page += ".TH VYXDIAG 1 " + std::string(VYX_RELEASE_DATE) + " \"vyxdiag " +
          std::string(app::kVersion) + "\" \"User Commands\"\n";
  // No hyphenation: the page is full of option, key and fault names, which
  // a reader must be able to type as they stand.
  page += ".nh\n";
  // Tools such as whatis and apropos read this line, and they expect the name, \- and the
  // description in that form.
  page +=
      ".SH NAME\nvyxdiag \\- diagnostic program for a PCI SCSI host adapter, on a simulated PC\n";
  page += ".SH SYNOPSIS\n.B vyxdiag\n.RI [ OPTION ]...\n";
  page += ".SH DESCRIPTION\n";
  page += kDescription;
  page += flow(app::kHelpDefaultMachine);
  page += ".SH OPTIONS\n";
  // The tag is put together on one line, for example -x, --name ARG, because .TP takes only the
  // next line; the help text starts after the newline.
  for (const app::OptionText& o : app::option_texts()) {
    page += ".TP\n";
    if (o.short_name != 0) page += bold(std::string("-") + o.short_name) + ", ";
    page += bold(std::string("--") + o.name);
    if (o.argument != nullptr) page += " " + italic(o.argument);
    page += "\n" + flow(o.help);
  }
  // .PP ends the indent of the last option, so that this paragraph starts at the section's margin
  // again.
  page += ".PP\n" + flow(app::kHelpKeyLists);
  for (const app::KeySection& s : app::key_sections()) {
    std::string title = s.title;
    // A title that ends in a colon loses it, as it becomes a heading here; the empty test comes
    // first because back() needs a character.
    if (!title.empty() && title.back() == ':') title.pop_back();
    page += ".SS \"" + roff(title) + "\"\n";
    for (const app::KeyText& k : s.keys) page += ".TP\n" + bold(k.syntax) + "\n" + flow(k.help);
  }
  page += kMenu;
  page += results_section();
  page += ".SH \"EXIT STATUS\"\n" + flow(exit_status_text());
  page += kFilesAndEnvironment;
  page += kExamples;
  return page;
}

}  // namespace packaging
