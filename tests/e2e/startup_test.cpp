// Start-up of the real binary: the usage text, the -I report after reading
// the configuration, include files and area files, and the fatal start-up
// errors with their exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

const std::string kBinary = TUMEK_BINARY;
// The parentheses matter: with braces this would be the two characters 'O' and '-', 79 being the
// code of 'O'. It must stay above kUsage, which is built from it at start-up.
const std::string kRule(79, '-');
// The compiled help beside the program's directory, used without HelpFile.
const std::string kBuiltHelp =
    std::filesystem::canonical(TUMEK_BUILD_DIR).string() + "/share/tumek/tumek.hlp";

// The output with the build stamp made fixed. It is not a terminal, so it
// holds no spinner (backspaces) either.
std::string plain(std::string out) {
  // The first character of the day can be a blank, as in a padded one-digit day, and {8} takes a
  // time such as 12:34:56. Output without a stamp comes back unchanged.
  return std::regex_replace(out, std::regex("Compiled on [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4} at [0-9:]{8}"),
                            "Compiled on STAMP");
}

const std::string kUsage = "Tumek/UNX 4.00; Mail Reader   ; Compiled on STAMP\n" + kRule +
                           "\n\n"
                           "Usage: TUMEK [options]\n\n"
                           "-a<areafile>    Use <areafile> instead of SQUISH.CFG.\n"
                           "-c<configfile>  Use <configfile> instead of TUMEK.CFG.\n"
                           "-I              Display debug information at startup, then exit.\n"
                           "-?              Display this help.\n"
                           "-h              Display this help.\n"
                           "-hc <source> <target>   Compile help file.\n"
                           "-hi <target>            Decode compiled help file.\n"
                           "-k              Display key codes ('q' ends).\n"
                           "-nc <nodelist> <outdir> Compile nodelist into Version 7 files and a user list.\n"
                           "--version       Display the name and version.\n"
                           "A value may also follow its option as a separate word: -c <configfile>.\n";

TEST(StartupE2E, UsageTextWithoutReadingConfiguration) {
  e2e::TempDir dir;  // no tumek.cfg here
  // All spellings must give the same text and status 0. The whole output is compared, so a
  // configuration error printed before the usage text would fail the test too.
  for (const char* opt : {"-?", "-h", "-H", "/?", "-help", "--help"}) {
    const auto r = e2e::run({kBinary, opt}, dir.path());
    EXPECT_EQ(r.status, 0) << opt;
    EXPECT_EQ(plain(r.output), kUsage) << opt;
  }
}

TEST(StartupE2E, NodelistCompilerWritesItsFilesAndCounts) {
  e2e::TempDir dir;
  const std::string nodelist = std::string(TUMEK_FIXTURES_DIR) + "/NODELIST.122";
  // The directory out does not exist beforehand: the compiler has to create it, below the working
  // directory.
  const auto r = e2e::run({kBinary, "-nc", nodelist, "out"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // The counts belong to this fixture and change with it. The nodelist is named in the output as
  // it was given on the command line.
  EXPECT_EQ(r.output, nodelist + ": 4 zones, 248 nets, 2687 nodes, 0 points written to out\n");
  for (const char* name : {"nodex.dat", "nodex.ndx", "sysop.ndx", "fidouser.lst"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("out/") + name))) << name;
  const auto usage = e2e::run({kBinary, "-nc", nodelist}, dir.path());
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.output, "\nUsage: tumek -nc <nodelist> <outdir>\n");
}

// Runs one configuration with several faults and compares the whole report. A faulty line costs a
// message, in the order the lines stand in, except the repeated include of main.cfg, which is
// dropped without one; reading goes on and the status stays 0.
TEST(StartupE2E, DebugReportAfterConfigurationIncludesAndAreaFile) {
  e2e::TempDir dir;
  // The address in the report can come only from here, which shows that Include works. The Origin
  // set here gives way to the one in the area file.
  dir.write("common.cfg", "Address 2:250/100@fidonet\nOrigin \"The Test Board\"\nSwitch SaveCC on\n");
  // Some values are reported in another form than written: _>>_ becomes " >> " with blanks for the
  // underscores, and ibm866 becomes CP866. Charset stands after the Quick line and still applies
  // to Hudson Board, which names no character set; Netmail keeps its own KOI8-R.
  dir.write("main.cfg",
            "; main configuration\n"
            "Name \"Test User\"\n"
            "Include common.cfg\n"
            "Include main.cfg\n"  // already being read: refused
            "Include missing.cfg\n"
            "Frobnicate on\n"
            "Color MainNorm Pink _Blue\n"
            "Switch Loud on\n"
            "Switch ShowNotes on\n"
            "Function 1 dir^M\n"
            "Function 2 \\0x3b\n"
            "Quote _>>_\n"
            "TossLog +echotoss.log\n"
            "Editor vi\n"
            "QuickBBS /bbs/msgbase\n"
            "Quick l \"Hudson Board\" 3\n"
            "Fido m Netmail ./net -CKOI8-R\n"
            "Charset ibm866\n"
            "Speller xx_XX\n"
            "AreaFile AREAS\n");
  // The first line gives the origin up to the exclamation mark, with the blank before it: "Test
  // Board ". NET.ECHO points to ./net, which Netmail already has, and is not in the report, so the
  // count is 3: Hudson Board, Netmail and FIDO.TEST.
  dir.write("my.bbs", "Test Board ! Sysop\n./net NET.ECHO\n./echo FIDO.TEST -P2:250/5 -Cutf8\n");
  // COMSPEC is removed so that the command processor reads (none) whatever the calling environment
  // holds.
  const auto r = e2e::run({"env", "-u", "COMSPEC", kBinary, "-cmain.cfg", "-amy.bbs", "-I"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // The full text, defaults included: a new report line or a changed default needs a change here.
  // None of the three directories exists, hence the three warnings at the end, which leave the
  // status at 0.
  const std::string want =
      "Tumek/UNX 4.00 ... "
      "\nInclude file not found: 'missing.cfg'\n"
      "\nUnknown configuration keyword: 'frobnicate'\n"
      "\nUnknown color: 'Pink'\n"
      "\nUnknown switch: 'Loud'\n"
      "\nSpelling dictionary 'xx_XX' not found; spelling is off.\n"
      " \n"
      "\nTumek/UNX 4.00; Mail Reader   ; Compiled on STAMP\n" +
      kRule +
      "\n\n"
      "Screen size       : 80 columns, 24 rows\n"
      "User              : \"Test User\" (2:250/100@fidonet)\n"
      "Origin            : \"Test Board \"\n"
      "Macros            : 2 macros defined\n"
      "Home directory    : " + dir.path() + "\n"
      "Quote string      : \" >> \"\n"
      "Export file       : tumek.txt (default)\n"
      "Config file       : main.cfg\n"
      "Echotoss log      : +echotoss.log\n"
      "Template file     : (none)\n"
      "Swap path         : (none)\n"
      "Help file         : " + kBuiltHelp + "\n"
      "Command processor : (none)\n"
      "External editor   : vi\n"
      "QuickBBS path     : /bbs/msgbase\n"
      "Character set     : CP866\n"
      "Speller           : xx_XX (not found; spelling off)\n"
      "\nAreas                     : 3 areas found\n"
      "Generate MSGIDs           : Yes\n"
      "Generate Opus time stamps : No\n"
      "Show hidden lines         : Yes\n"
      "Show SEEN-BY lines        : No\n"
      "Confirm deletes, aborts   : Yes\n"
      "Show date arrived         : No\n"
      "Show current address      : Yes\n"
      "Use lastread/current      : No\n"
      "Quote quotes              : No\n"
      "Save original carbon copy : Yes\n"
      "Save raw carbon copy      : Yes\n"
      "Chop end of quoted msgs   : Yes\n"
      "Use \"HardQuotes\" feature  : Yes\n"
      "Show paragraph markers    : No\n"
      "Show end-of-line markers  : No\n"
      "Show real message numbers : No\n"
      "Enable mouse support      : Yes\n"
      "Expand tab character      : Yes\n"
      "Only show CRs in editor   : No\n"
      "Generate PID              : No\n"
      "Generate SOT/EOT          : Yes\n"
      "Show system time          : No\n"
      "Show file hdrs on import  : Yes\n"
      "Msg num at top of screen  : No\n"
      "Show status bar           : Yes\n"
      "Perform address lookup    : Yes\n"
      "Format external messages  : Yes\n"
      "Scan areas at start-up    : No\n"
      "\nArea paths:\n"
      "  Hudson Board                   Hudson board 3 (CP866)\n"
      "  Netmail                        ./net (KOI8-R)\n"
      "  FIDO.TEST                      ./echo (UTF-8)\n"
      "\nWarning: directory /bbs/msgbase of area \"Hudson Board\" does not exist\n"
      "Warning: directory ./net of area \"Netmail\" does not exist\n"
      "Warning: directory ./echo of area \"FIDO.TEST\" does not exist\n";
  EXPECT_EQ(plain(r.output), want);
}

// The command line as typed: a value in the same word or the next, a named
// configuration that cannot be opened, options that do not exist, and a
// reader started without a terminal (stdin is /dev/null here).
TEST(StartupE2E, CommandLineTable) {
  // A start as a reader stops at the terminal check with 1 before the configuration is opened:
  // typo.cfg does not exist, yet the message is about the terminal. With -I no terminal is needed,
  // and missing.cfg ends with 255.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;  // the whole output, or a line of the -I report
  } cases[] = {
      {{"-c", "other.cfg", "-I"}, 0, "Config file       : other.cfg\n"},
      {{"-cother.cfg", "-I"}, 0, "Config file       : other.cfg\n"},
      {{"-I", "-c", "other.cfg"}, 0, "Config file       : other.cfg\n"},
      {{"-I"}, 0, "Config file       : tumek.cfg\n"},
      {{"-c", "missing.cfg", "-I"}, 255,
       "Tumek/UNX 4.00 ... \nCannot open Tumek/UNX configuration file 'missing.cfg'.\n"},
      {{"-ctypo.cfg"}, 1, "tumek: standard input is not a terminal\n"},
      {{"-x"}, 1, "Unknown option: -x\n\n" + kUsage},
      {{"-I", "--verbose"}, 1, "Unknown option: --verbose\n\n" + kUsage},
      {{"-I", "-c"}, 1, "Option -c needs a value\n\n" + kUsage},
      {{"--version"}, 0, "Tumek/UNX 4.00\n"},
      {{}, 1, "tumek: standard input is not a terminal\n"},
      {{"-c", "other.cfg"}, 1, "tumek: standard input is not a terminal\n"},
  };
  // The rows rely on tumek.cfg and other.cfg being there, and on missing.cfg and typo.cfg not
  // being there.
  e2e::TempDir dir;
  dir.write("tumek.cfg", "Name Me\nAddress 1:2/3\nFido l Local ./local\n");
  dir.write("other.cfg", "Name Other\nAddress 1:2/4\nFido l Other ./other\n");
  for (const auto& c : cases) {
    std::vector<std::string> argv{kBinary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = e2e::run(argv, dir.path());
    const std::string out = plain(r.output);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << what << "\n" << out;
    // The expected text itself selects the comparison: with this exact beginning, blanks included,
    // it is looked for in the report; anything else must equal the whole output, so nothing more
    // may be printed.
    if (c.output.starts_with("Config file       : ")) {
      EXPECT_NE(out.find(c.output), std::string::npos) << what << "\n" << out;
    } else {
      EXPECT_EQ(out, c.output) << what;
    }
  }
}

TEST(StartupE2E, FatalStartupErrorsEndWith255) {
  // Each configuration that is written lacks one thing: an area, the address or the name. With
  // AreaFile Squish, none.cfg is missing, which leaves no areas and so ends in the same error as
  // having no area line.
  struct Case {
    const char* config;  // nullptr: no tumek.cfg at all
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {nullptr, {"-cmine.cfg"}, "\nCannot open Tumek/UNX configuration file 'mine.cfg'.\n"},
      {nullptr, {}, "\nCannot open Tumek/UNX configuration file 'tumek.cfg'.\n"},
      {"Name Me\nAddress 1:2/3\n", {}, "\nError! At least one message area must be defined.\n"},
      {"Name Me\nAddress 1:2/3\nAreaFile Squish\n", {"-anone.cfg"},
       "\nError! At least one message area must be defined.\n"},
      {"Name Me\nFido l Local ./local\n", {}, "\nError! Primary address must be defined.\n"},
      {"Address 1:2/3\nFido l Local ./local\n", {}, "\nError! Name must be defined.\n"},
  };
  for (const auto& c : cases) {
    e2e::TempDir dir;
    // A null config leaves the directory empty, unlike an empty string, which would write an empty
    // file.
    if (c.config) dir.write("tumek.cfg", c.config);
    std::vector<std::string> argv{kBinary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Without -I these runs would end at the terminal check with status 1 and not reach the
    // configuration.
    argv.push_back("-I");
    const auto r = e2e::run(argv, dir.path());
    EXPECT_EQ(r.status, 255) << c.tail;
    const std::string out = plain(r.output);
    EXPECT_TRUE(out.starts_with("Tumek/UNX 4.00 ... ")) << out;
    // Start and end are compared separately, which leaves room for other messages between them.
    // The error being last also shows that no report followed it.
    EXPECT_TRUE(out.ends_with(c.tail)) << out;
  }
}

TEST(StartupE2E, SquishConfigurationFromCommandLine) {
  e2e::TempDir dir;
  dir.write("tumek.cfg", "Name Me\nAddress 2:250/1\nAreaFile Squish\n");
  // Five area lines give four areas: -0 marks PASS as pass-through, so it is listed as skipped. -$
  // makes SQ.ECHO a Squish base and -b Jam makes JAM.ECHO a JAM base.
  dir.write("sq.cfg",
            "NetArea NETMAIL ./netmail\nEchoArea PASS ./pass -0\nEchoArea FIDO.TEST ./fido -p2:250/9\n"
            "EchoArea SQ.ECHO ./sq/echo -$ -p2:250/9\nEchoArea JAM.ECHO ./jam/echo -b Jam\n");
  // sq.cfg says ./fido. The report must show ./Fido, the name found on disk.
  std::filesystem::create_directory(dir.file("Fido"));  // the directory's case on disk
  std::filesystem::create_directory(dir.file("netmail"));
  std::filesystem::create_directory(dir.file("jam"));
  std::filesystem::create_directory(dir.file("sq"));  // the folder of the Squish base: no warning
  const auto r = e2e::run({kBinary, "-asq.cfg", "-I"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string out = plain(r.output);
  EXPECT_NE(out.find("Areas                     : 4 areas found\n"), std::string::npos) << r.output;
  // ends_with also proves that no directory warnings follow, since those would come after the area
  // list. CP437 is what an area gets when neither it nor the configuration names a character set.
  EXPECT_TRUE(out.ends_with("  NETMAIL                        ./netmail (CP437)\n"
                            "  FIDO.TEST                      ./Fido (CP437)\n"
                            "  SQ.ECHO                        Squish base ./sq/echo (CP437)\n"
                            "  JAM.ECHO                       JAM base ./jam/echo (CP437)\n"
                            "\nSkipped areas:\n"
                            "  PASS                           ./pass (a pass-through area has no messages)\n"))
      << out;
}

TEST(StartupE2E, AreaFileOptionFillsOnlyADeferredAreaFile) {
  struct Case {
    const char* area_line;  // appended to the configuration
    const char* areas;      // count in the report
  } cases[] = {
      {"", "1"},                              // no AreaFile line: -a is not read
      {"AreaFile bbs named.bbs\n", "2"},      // a named file is read, -a is not
      {"AreaFile bbs\n", "3"},                // deferred: the -a file is read
  };
  for (const auto& c : cases) {
    e2e::TempDir dir;
    // Local is in each case and counts 1. named.bbs adds one area and option.bbs two, so 1, 2 and
    // 3 tell which file was read; reading both would give 4.
    dir.write("tumek.cfg", std::string("Name Me\nAddress 2:250/1\nFido l Local ./local\n") + c.area_line);
    dir.write("named.bbs", "Board ! Sysop\n./named NAMED\n");
    dir.write("option.bbs", "Board ! Sysop\n./one ONE\n./two TWO\n");
    const auto r = e2e::run({kBinary, "-aoption.bbs", "-I"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.area_line;
    EXPECT_NE(plain(r.output).find(std::string("Areas                     : ") + c.areas + " areas found\n"),
              std::string::npos)
        << c.area_line << r.output;
  }
}

// make install puts the program (stripped, as `make install` does it), its
// manual page, the sample configuration and the compiled help under the
// prefix. A copy of the installed sample with only Name and Address changed
// starts the reader, finds the installed help without a HelpFile line and
// warns about the sample's areas, which are not there; F1 in the area list
// shows its help. A HelpFile line still wins.
TEST(StartupE2E, InstalledSampleStartsWithItsHelp) {
  e2e::TempDir prefix;
  const auto installed =
      e2e::run({TUMEK_CMAKE, "--install", TUMEK_BUILD_DIR, "--prefix", prefix.path(), "--strip"});
  ASSERT_EQ(installed.status, 0) << installed.output;
  for (const char* f : {"bin/tumek", "share/man/man1/tumek.1", "share/tumek/tumek.cfg", "share/tumek/tumek.hlp"})
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file(f))) << f;
  // Stripping has to make the program smaller than the one in the build tree. The search for
  // .debug_info below would pass by itself for a build without debug information.
  EXPECT_LT(std::filesystem::file_size(prefix.file("bin/tumek")), std::filesystem::file_size(kBinary));
  EXPECT_EQ(e2e::slurp(prefix.file("bin/tumek")).find(".debug_info"), std::string::npos) << "not stripped";

  // A directory apart from the prefix, so the help has to be found from the program's own place
  // and not from the working directory.
  e2e::TempDir dir;
  std::string sample = e2e::slurp(prefix.file("share/tumek/tumek.cfg"));
  // regex_replace returns the text unchanged when nothing matches. The ASSERT below catches that
  // for the name, and the user line of the report for the address.
  sample = std::regex_replace(sample, std::regex("\nName +\"Demo User\""), "\nName \"Erika Muster\"");
  sample = std::regex_replace(sample, std::regex("\nAddress +[0-9:/]+"), "\nAddress 2:240/5");
  ASSERT_NE(sample.find("Name \"Erika Muster\""), std::string::npos);
  dir.write("tumek.cfg", sample);
  const std::string tumek = prefix.file("bin/tumek");
  const std::string help = prefix.file("share/tumek/tumek.hlp");
  const auto r = e2e::run({tumek, "-I"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  // Looked for line by line, since the rest of the report depends on the sample. The help path
  // must lie under the prefix, not in the build tree as in kBuiltHelp.
  const std::vector<std::string> report_lines = {
      "User              : \"Erika Muster\" (2:240/5)\n", "Origin            : \"\"\n",
      "Help file         : " + help + "\n", "Warning: directory mail/netmail of area \"Netmail\" does not exist\n"};
  for (const std::string& line : report_lines)
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  EXPECT_EQ(r.output.find("Warning: help file"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Warning: template"), std::string::npos) << r.output;

  {
    e2e::Tmux t(tumek, dir.path());
    ASSERT_TRUE(t.wait_for("Press a key to continue")) << t.screen();
    t.keys({"Space"});
    ASSERT_TRUE(t.wait_for(">>Pick New Area:")) << t.screen();
    EXPECT_TRUE(t.wait_for("F1 help")) << t.screen();
    t.keys({"F1"});
    EXPECT_TRUE(t.wait_for("Choosing an area")) << t.screen();
    t.keys({"Escape"});
    // Waits up to 5 s (100 times 50 ms) for the help to close, so that M-x goes to the area list.
    // Running out of time is no failure here; the exit status is checked next.
    for (int i = 0; i < 100 && t.screen().find("Choosing an area") != std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.keys({"M-x"});
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }

  // my.hlp is not created: the configured name is reported with a warning, and the installed help
  // does not take its place.
  dir.write("tumek.cfg", "Name Me\nAddress 2:250/1\nHelpFile my.hlp\nFido l Local ./local\n");
  const auto own = e2e::run({tumek, "-I"}, dir.path());
  EXPECT_NE(own.output.find("Help file         : my.hlp\n"), std::string::npos) << own.output;
  EXPECT_NE(own.output.find("Warning: help file my.hlp does not exist\n"), std::string::npos) << own.output;
  const auto topics = e2e::run({tumek, "-hi", help});
  EXPECT_NE(topics.output.find("Reading messages"), std::string::npos) << topics.output;
}

}  // namespace
