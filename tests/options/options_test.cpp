// The command line: what is accepted, what is refused and with what message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// Builds the argument list as main would get it, with the program name in front. The vector is
// taken by value, so the insertion leaves the caller's table row alone. No null pointer follows
// the last argument, so the parser has to go by the count.
OptionsResult Parse(std::vector<const char*> args, Options* options, std::string* error)
{
    args.insert(args.begin(), "vorlix");
    return ParseOptions(int(args.size()), args.data(), options, error);
}

TEST(Options, NoOptionsIsTheShowAsAlways)
{
    Options o;
    std::string error;
    ASSERT_EQ(Parse({}, &o, &error), OptionsResult::Run);
    // given tells a run with no options apart from one that merely ends up with default values.
    EXPECT_FALSE(o.given) << "a plain run stays quiet on the terminal";
    EXPECT_FALSE(o.windowed);
    EXPECT_FALSE(o.hasFrom);
    EXPECT_TRUE(o.exportPath.empty());
}

TEST(Options, AcceptedTable)
{
    // A row states the value of each listed setting, defaults included, so an option that disturbs
    // a setting it should leave alone fails too. A from or to of 0 means nothing by itself;
    // hasFrom and hasTo say whether the time was given.
    struct Case {
        std::vector<const char*> args;
        OptionsResult result;
        bool windowed;
        int windowWidth, windowHeight;
        std::string exportPath;
        int fps, width, height;
        bool hasFrom;
        double from;
        bool hasTo;
        double to;
    } cases[] = {
        {{"--window"}, OptionsResult::Run, true, 1280, 720, "", 60, 1920, 1080, false, 0, false, 0},
        {{"--window", "800x450"}, OptionsResult::Run, true, 800, 450, "", 60, 1920, 1080, false, 0, false, 0},
        {{"--window", "--from", "30"}, OptionsResult::Run, true, 1280, 720, "", 60, 1920, 1080, true, 30, false, 0},
        {{"--from", "12.5"}, OptionsResult::Run, false, 1280, 720, "", 60, 1920, 1080, true, 12.5, false, 0},
        {{"--export", "show.mp4"}, OptionsResult::Run, false, 1280, 720, "show.mp4", 60, 1920, 1080, false, 0, false, 0},
        {{"--export", "a.mp4", "--fps", "30", "--size", "640x360", "--from", "1", "--to", "12"},
         OptionsResult::Run, false, 1280, 720, "a.mp4", 30, 640, 360, true, 1, true, 12},
        // The ends of each range are allowed.
        {{"--export", "a.mp4", "--fps", "1"}, OptionsResult::Run, false, 1280, 720, "a.mp4", 1, 1920, 1080, false, 0,
         false, 0},
        {{"--export", "a.mp4", "--fps", "240"}, OptionsResult::Run, false, 1280, 720, "a.mp4", 240, 1920, 1080, false,
         0, false, 0},
        {{"--export", "a.mp4", "--size", "16x16"}, OptionsResult::Run, false, 1280, 720, "a.mp4", 60, 16, 16, false, 0,
         false, 0},
        {{"--export", "a.mp4", "--size", "8192x8192"}, OptionsResult::Run, false, 1280, 720, "a.mp4", 60, 8192, 8192,
         false, 0, false, 0},
        // Short ranges that still hold a frame: 5.0 at 10 fps; 5.0167 to 5.0833 at 60.
        {{"--export", "a.mp4", "--fps", "10", "--from", "5", "--to", "5.1"},
         OptionsResult::Run, false, 1280, 720, "a.mp4", 10, 1920, 1080, true, 5, true, 5.1},
        {{"--export", "a.mp4", "--from", "5.01", "--to", "5.1"},
         OptionsResult::Run, false, 1280, 720, "a.mp4", 60, 1920, 1080, true, 5.01, true, 5.1},
        {{"--help"}, OptionsResult::Help, false, 1280, 720, "", 60, 1920, 1080, false, 0, false, 0},
        {{"--version"}, OptionsResult::Version, false, 1280, 720, "", 60, 1920, 1080, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        // Puts the row's command line into any failure message, since the checks below are shared
        // by the whole table.
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        // A wrong result ends the whole test here, so later rows are not reported until this one
        // passes.
        ASSERT_EQ(Parse(c.args, &o, &error), c.result) << error;
        // Help and version rows are checked for their result alone; the settings in their columns
        // just fill the row.
        if (c.result != OptionsResult::Run)
            continue;
        EXPECT_EQ(o.windowed, c.windowed);
        EXPECT_EQ(o.windowWidth, c.windowWidth);
        EXPECT_EQ(o.windowHeight, c.windowHeight);
        EXPECT_EQ(o.exportPath, c.exportPath);
        EXPECT_EQ(o.fps, c.fps);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.hasFrom, c.hasFrom);
        EXPECT_DOUBLE_EQ(o.from, c.from);
        EXPECT_EQ(o.hasTo, c.hasTo);
        EXPECT_DOUBLE_EQ(o.to, c.to);
    }
}

TEST(Options, RefusedTable)
{
    // Rows aim at one fault each. 1921x1080 lies within the range but has an odd width, while
    // 14x16 and 16x8194 are even and miss the range by one step of two. Equal --from and --to are
    // refused because the end is exclusive, which would leave no frame to export.
    struct Case {
        std::vector<const char*> args;
        const char* messagePart;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--export", "a.mp4", "--fps", "0"}, "--fps: '0'"},
        {{"--export", "a.mp4", "--fps", "-5"}, "--fps: '-5'"},
        {{"--export", "a.mp4", "--fps", "30fps"}, "--fps: '30fps'"},
        {{"--export", "a.mp4", "--fps", "241"}, "--fps: '241'"},
        {{"--export", "a.mp4", "--size", "12"}, "--size: '12'"},
        {{"--export", "a.mp4", "--size", "1921x1080"}, "even width and height"},
        {{"--export", "a.mp4", "--size", "0x0"}, "--size: '0x0'"},
        {{"--export", "a.mp4", "--size", "14x16"}, "--size: '14x16'"},
        {{"--export", "a.mp4", "--size", "16x8194"}, "--size: '16x8194'"},
        {{"--export", "a.mp4", "--size", "x720"}, "--size: 'x720'"},
        {{"--export", "a.mp4", "--from", "20", "--to", "10"}, "--from must come before --to"},
        {{"--export", "a.mp4", "--from", "10", "--to", "10"}, "--from must come before --to"},
        {{"--export", "a.mp4", "--to", "0"}, "--to: '0'"},
        // Frames at 10 fps are 5.0 and 5.1: none from 5.01 to before 5.1.
        {{"--export", "a.mp4", "--fps", "10", "--from", "5.01", "--to", "5.1"},
         "no frame falls between --from 5.010 and --to 5.100 at 10 fps"},
        {{"--from", "-1"}, "--from: '-1'"},
        {{"--from", "soon"}, "--from: 'soon'"},
        {{"--from", "nan"}, "--from: 'nan'"},
        {{"--from"}, "--from needs"},
        {{"--export"}, "--export needs"},
        {{"--export", ""}, "--export needs a file name"},
        {{"--data"}, "--data needs a folder"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--window", "big"}, "--window: 'big'"},
        {{"--fps", "30"}, "--fps only applies with --export"},
        {{"--to", "30"}, "--to only applies with --export"},
        {{"--export", "a.mp4", "--window"}, "--window does not apply with --export"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Error);
        // Looks for the part anywhere in the message, so wording around the quoted option and
        // value can change without breaking the row.
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// Times, rates and sizes are plain decimal numbers, read one way for every
// option (and by the data tool for its --rate): nothing that some other
// reader would take differently, such as hexadecimal or blanks.
TEST(Options, NumberSpellings)
{
    // These are the closing words of the size and time refusals. Matching them shows that a value
    // was refused for its form or range and not for some other reason.
    const char* range = "(each side from 16 to 8192)";
    const char* plain = "(a plain decimal number such as 12.5)";
    // The numbers are compared for accepted rows and ignored for refused ones. Several spellings
    // are picked because another reader would turn them into a valid value: 0x3c is 60 and 0x280
    // is 640 in hexadecimal, 6e1 is 60 with an exponent, and 060 would be 48 if read as octal.
    struct Case {
        std::vector<const char*> args;
        const char* refusal; // nullptr when accepted
        double from, to;
        int fps, width, height;
    } cases[] = {
        {{"--from", "5"}, nullptr, 5, 0, 60, 1920, 1080},
        {{"--from", "12.5"}, nullptr, 12.5, 0, 60, 1920, 1080},
        {{"--from", ".5"}, nullptr, 0.5, 0, 60, 1920, 1080},
        {{"--from", "010"}, nullptr, 10, 0, 60, 1920, 1080}, // decimal, never octal
        {{"--from", "0x10"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "  5"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "5 "}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "1e2"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "+5"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "inf"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", "5,5"}, plain, 0, 0, 60, 1920, 1080},
        {{"--from", ""}, plain, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--to", "0x10"}, plain, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--to", " 12"}, plain, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--to", "12.25"}, nullptr, 0, 12.25, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "060"}, nullptr, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "0x3c"}, "--fps: '0x3c' is not a frame rate from 1 to 240", 0, 0, 60, 1920,
         1080},
        {{"--export", "a.mp4", "--fps", " 60"}, "--fps: ' 60'", 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "60 "}, "--fps: '60 '", 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "+60"}, "--fps: '+60'", 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "6e1"}, "--fps: '6e1'", 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--fps", "30.0"}, "--fps: '30.0'", 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "0640x0360"}, nullptr, 0, 0, 60, 640, 360},
        {{"--export", "a.mp4", "--size", "2x2"}, "--size: '2x2' is not a size like 1920x1080 (each side from 16 to 8192)",
         0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "9000x9000"}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", " 640x360"}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "640x360 "}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "640 x 360"}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "0x280x360"}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "640X360"}, range, 0, 0, 60, 1920, 1080},
        {{"--export", "a.mp4", "--size", "+640x+360"}, range, 0, 0, 60, 1920, 1080},
        {{"--window", "2x2"}, "--window: '2x2' is not a size like 1280x720 (each side from 16 to 8192)", 0, 0, 60,
         1920, 1080},
    };
    for (const Case& c : cases) {
        std::string line;
        // The quotes make blanks visible in a failure message; '5 ' and '5' would otherwise look
        // the same.
        for (const char* a : c.args)
            line += std::string("'") + a + "' ";
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        if (c.refusal) {
            // A mismatch here is recorded and the loop goes on, so one run lists all the spellings
            // that are read wrongly.
            EXPECT_EQ(Parse(c.args, &o, &error), OptionsResult::Error);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        // ADD_FAILURE with continue skips the number checks for this row, whose settings mean
        // nothing after a refusal, and still lets the remaining rows run.
        if (Parse(c.args, &o, &error) != OptionsResult::Run) {
            ADD_FAILURE() << "refused: " << error;
            continue;
        }
        EXPECT_DOUBLE_EQ(o.from, c.from);
        EXPECT_DOUBLE_EQ(o.to, c.to);
        EXPECT_EQ(o.fps, c.fps);
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
    }
}

// What a message quotes from the command line shows control and invisible
// characters escaped.
TEST(Options, MessagesShowControlCharactersEscaped)
{
    // The doubled backslashes in the messages stand for a visible backslash in the output. The
    // bytes EF BB BF are the UTF-8 form of U+FEFF; the literal is split after them because a
    // hexadecimal escape takes in as many digits as follow, and the 5 would become part of it.
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"--\x1B[2J"}, "unknown option '--\\x1B[2J' (try --help)"},
        {{"--from", "\xEF\xBB\xBF" "5"}, "--from: '\\uFEFF5' is not a time in seconds"},
        {{"--glow", "\tshader"}, "--glow: '\\tshader' is not"},
        {{"--window", "800x450\n"}, "--window: '800x450\\n' is not a size"},
        {{"--export", "a.mp4", "--fps", "6\r0"}, "--fps: '6\\r0' is not"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        // Names the row by its expected message, since the arguments themselves hold raw control
        // characters.
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Error) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// --glow chooses the composite's drawing, live and in an export; without
// it the fastest path the GL has is used.
TEST(Options, GlowPath)
{
    // The row without arguments pins the default. The others show that the option works beside
    // --window and --export.
    struct Case {
        std::vector<const char*> args;
        GlowPath path;
    } accepted[] = {
        {{}, GlowPath::Auto},
        {{"--glow", "auto"}, GlowPath::Auto},
        {{"--glow", "reference"}, GlowPath::Reference},
        {{"--glow", "combiner", "--window"}, GlowPath::Combiner},
        {{"--export", "a.mp4", "--glow", "shader"}, GlowPath::Shader},
        {{"--glow", "shader", "--glow", "reference"}, GlowPath::Reference}, // the last one counts
    };
    for (const Case& c : accepted) {
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Run) << error;
        // back() on an empty vector is undefined, so the row without arguments needs its own
        // label.
        EXPECT_EQ(o.glowPath, c.path) << (c.args.empty() ? "no options" : c.args.back());
    }
    // A missing value and a wrong one get different messages. An empty string counts as a wrong
    // value here and is quoted as '', unlike --data, where an empty name is reported as missing.
    // Names are matched with case, so 'Reference' is refused.
    struct Refused {
        std::vector<const char*> args;
        const char* messagePart;
    } refused[] = {
        {{"--glow"}, "--glow needs auto, reference, combiner or shader"},
        {{"--glow", "fast"}, "--glow: 'fast' is not auto, reference, combiner or shader"},
        {{"--glow", "Reference"}, "--glow: 'Reference'"},
        {{"--glow", ""}, "--glow: ''"},
    };
    for (const Refused& c : refused) {
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Error) << c.args.back();
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// --layers chooses how the cloud and smoke stacks draw; without it the
// shader where the GL has one.
TEST(Options, LayerPath)
{
    // One row also passes --glow, to show that the two drawing choices can be given together.
    struct Case {
        std::vector<const char*> args;
        LayerPath path;
    } accepted[] = {
        {{}, LayerPath::Auto},
        {{"--layers", "reference", "--glow", "shader"}, LayerPath::Reference},
        {{"--export", "a.mp4", "--layers", "shader"}, LayerPath::Shader},
        {{"--layers", "reference", "--layers", "auto"}, LayerPath::Auto}, // the last one counts
    };
    for (const Case& c : accepted) {
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Run) << error;
        EXPECT_EQ(o.layerPath, c.path) << (c.args.empty() ? "no options" : c.args.back());
    }
    // 'combiner' is a valid choice for --glow but not here, so the two options cannot share one
    // list of names.
    struct Refused {
        std::vector<const char*> args;
        const char* messagePart;
    } refused[] = {
        {{"--layers"}, "--layers needs auto, reference or shader"},
        {{"--layers", "combiner"}, "--layers: 'combiner' is not auto, reference or shader"},
    };
    for (const Refused& c : refused) {
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Error) << c.args.back();
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// --models chooses how the models draw; without it they draw from the
// arrays built at load.
TEST(Options, ModelPath)
{
    // Accepted and refused rows share this table: path is compared when accepted is true,
    // messagePart when it is false. The unused column just holds a filler value.
    struct Case {
        std::vector<const char*> args;
        bool accepted;
        ModelPath path;
        const char* messagePart;
    } cases[] = {
        {{}, true, ModelPath::Auto, ""},
        {{"--models", "reference"}, true, ModelPath::Reference, ""},
        {{"--export", "a.mp4", "--models", "reference", "--models", "auto"}, true, ModelPath::Auto, ""},
        {{"--models"}, false, ModelPath::Auto, "--models needs auto or reference"},
        {{"--models", "fast"}, false, ModelPath::Auto, "--models: 'fast' is not auto or reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no options" : c.args.back());
        Options o;
        std::string error;
        // The error text is printed on a mismatch, which explains a row that was refused when it
        // should have been accepted.
        ASSERT_EQ(Parse(c.args, &o, &error), c.accepted ? OptionsResult::Run : OptionsResult::Error) << error;
        if (c.accepted)
            EXPECT_EQ(o.modelPath, c.path);
        else
            EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// --audio-offset moves the picture against the sound in live play, within
// two seconds either way.
TEST(Options, AudioOffset)
{
    // The value after the option may start with a minus sign, so '-45' must be taken as a number
    // and not as an unknown option. Both limits are included: 2000 and -2000 pass and 2001 does
    // not. Fractions are refused, not rounded.
    struct Case {
        std::vector<const char*> args;
        bool accepted;
        int ms;
        const char* messagePart;
    } cases[] = {
        {{}, true, 0, ""},
        {{"--audio-offset", "120"}, true, 120, ""},
        {{"--window", "--audio-offset", "-45"}, true, -45, ""},
        {{"--audio-offset", "2000"}, true, 2000, ""},
        {{"--audio-offset", "-2000"}, true, -2000, ""},
        {{"--audio-offset", "2001"}, false, 0, "--audio-offset: '2001' is not a whole number of milliseconds from -2000 to 2000"},
        {{"--audio-offset", "12.5"}, false, 0, "--audio-offset: '12.5'"},
        {{"--audio-offset", "late"}, false, 0, "--audio-offset: 'late'"},
        {{"--audio-offset"}, false, 0, "--audio-offset needs a time in milliseconds"},
        {{"--export", "a.mp4", "--audio-offset", "50"}, false, 0, "--audio-offset does not apply with --export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no options" : c.args.back());
        Options o;
        std::string error;
        ASSERT_EQ(Parse(c.args, &o, &error), c.accepted ? OptionsResult::Run : OptionsResult::Error) << error;
        // ms is compared for accepted rows alone; the 0 in a refused row is not an expected
        // result.
        if (c.accepted)
            EXPECT_EQ(o.audioOffsetMs, c.ms);
        else
            EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

// Checking times takes two steps, because the parser does not know how long the music is: Parse
// accepts the command line first, then CheckAgainstMusic compares its times with the length.
TEST(Options, TimesAgainstTheMusic)
{
    const char* past = "past the end of the music";
    // The two limits differ. --from has to lie before the end, since nothing would be left to play
    // at 150, while --to may equal it because it is exclusive. In an export a frame must also fall
    // in between: at 10 fps, 149.95 s is frame 1499.5, the next whole frame is 1500, and that is
    // at 150.0 s, the end itself.
    struct Case {
        std::vector<const char*> args;
        double music;
        const char* refusal; // nullptr when accepted
    } cases[] = {
        {{"--from", "149.9"}, 150.0, nullptr},
        {{"--from", "150"}, 150.0, past},
        {{"--from", "400"}, 150.0, past},
        {{"--export", "a.mp4", "--to", "150"}, 150.0, nullptr},
        {{"--export", "a.mp4", "--to", "151"}, 150.0, past},
        // The last frame before the music's end at 10 fps is 149.9.
        {{"--export", "a.mp4", "--fps", "10", "--from", "149.9"}, 150.0, nullptr},
        {{"--export", "a.mp4", "--fps", "10", "--from", "149.95"}, 150.0,
         "no frame falls between --from 149.950 and the end of the music (150.000 s) at 10 fps"},
        {{"--from", "149.95"}, 150.0, nullptr}, // live play has no frames to miss
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        // Even the rows refused below must parse, or the check against the music would run on
        // settings that were never filled in.
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Run) << error;
        // The check returns true when the times fit; the message matters only when it returns
        // false.
        EXPECT_EQ(CheckAgainstMusic(o, c.music, &error), c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

TEST(Options, FromAgainstTheShowsEnd)
{
    // The show's finish as the generated show has it: offset 6491167 at
    // 44,100 Hz, a hair before 147.192 s.
    const double finish = 6491167.0 / 44100.0;
    // 147.192 s would be offset 6491167.2, a fraction of a sample after the finish, so --from
    // 147.192 is refused even though the message prints the finish as 147.192 too.
    const char* atOrAfter = "is at or after the end of the show";
    // word is the name the message gives to the end, such as finish or endproduct. The end is
    // printed with three decimals, but --from appears without padding or rounding: 150 stays 150
    // and 147.2501 keeps its fourth decimal. The music check differs here and prints 149.950 for
    // 149.95.
    struct Case {
        std::vector<const char*> args;
        double end;
        const char* word;
        const char* refusal; // the whole message; nullptr when accepted
    } cases[] = {
        {{"--window"}, finish, "finish", nullptr}, // from the start
        {{"--from", "147.191"}, finish, "finish", nullptr},
        {{"--from", "147.192"}, finish, "finish", atOrAfter},
        {{"--window", "--from", "150"}, finish, "finish",
         "--from 150 is at or after the end of the show (finish at 147.192 s)"},
        {{"--from", "147.2501"}, finish, "finish",
         "--from 147.2501 is at or after the end of the show (finish at 147.192 s)"},
        {{"--from", "12.5"}, 12.5, "endproduct", "--from 12.5 is at or after the end of the show (endproduct at 12.500 s)"},
        {{"--from", "0"}, 0.0, "finish", "--from 0 is at or after the end of the show (finish at 0.000 s)"},
        {{"--export", "a.mp4", "--from", "150"}, finish, "finish",
         "--from 150 is at or after the end of the show (finish at 147.192 s)"},
        // At 60 fps the last frame before the finish is 147.183 s (frame
        // 8831); 147.19 s is before the finish, but its first frame,
        // 8832, is the finish's own, which draws nothing.
        {{"--export", "a.mp4", "--from", "147.183"}, finish, "finish", nullptr},
        {{"--export", "a.mp4", "--from", "147.19"}, finish, "finish",
         "no frame falls between --from 147.19 and the end of the show (finish at 147.192 s) at 60 fps"},
        {{"--from", "147.19"}, finish, "finish", nullptr}, // live play has no frames to miss
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        Options o;
        std::string error;
        // As with the music, parsing has to succeed first; the end of the show is handed in
        // separately.
        ASSERT_EQ(Parse(c.args, &o, &error), OptionsResult::Run) << error;
        EXPECT_EQ(CheckAgainstShowEnd(o, c.end, c.word, &error), c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

TEST(Options, SixteenByNineBox)
{
    // The box is the largest 16:9 area that fits, centred, in whole pixels. A width of 1000 gives
    // a height of 562.5, cut to 562, and the remaining 438 rows are split into 219 above and
    // below. A height of 720 gives a width of 1280, and 2000 - 1280 leaves 360 on each side.
    struct Case {
        int width, height, x, y, w, h;
    } cases[] = {
        {1280, 720, 0, 0, 1280, 720},  // exact
        {1000, 1000, 0, 219, 1000, 562}, // bars above and below
        {2000, 720, 360, 0, 1280, 720},  // bars left and right
    };
    for (const Case& c : cases) {
        int x, y, w, h;
        FitSixteenByNine(c.width, c.height, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// --part, --crf, --preset and --join.
TEST(Options, SplitExportsAndEncoderSettings)
{
    // The same Options object goes through several parses on purpose: each parse has to start from
    // the defaults, or settings from an earlier command line would leak into the next.
    Options o;
    std::string error;
    ASSERT_EQ(Parse({"--export", "a.mp4", "--part", "3/8", "--crf", "0", "--preset", "slow"}, &o, &error),
              OptionsResult::Run)
        << error;
    // The part number is kept as typed, counted from 1, so 3/8 gives 3 and not 2.
    EXPECT_EQ(o.partIndex, 3);
    EXPECT_EQ(o.partCount, 8);
    EXPECT_EQ(o.crf, 0);
    EXPECT_EQ(o.preset, "slow");
    // The upper ends: a single part that is the whole export, and the largest rate factor.
    ASSERT_EQ(Parse({"--export", "a.mp4", "--part", "1/1", "--crf", "51"}, &o, &error), OptionsResult::Run) << error;
    EXPECT_EQ(o.crf, 51);
    // Nothing but --export is given, so the 51 from the parse before must be gone. An unset crf is
    // -1 because 0 is a real setting, lossless; an unset part is seen from a partCount of 0.
    ASSERT_EQ(Parse({"--export", "a.mp4"}, &o, &error), OptionsResult::Run);
    EXPECT_EQ(o.crf, -1) << "the writer's own default";
    EXPECT_EQ(o.preset, "");
    EXPECT_EQ(o.partCount, 0);
    // The first name after --join is the video to write and the names after it are the parts, kept
    // in the order given. The next option ends the list, so --data and its folder do not become
    // parts.
    ASSERT_EQ(Parse({"--join", "out.mp4", "a.mp4", "b.mp4", "--data", "d"}, &o, &error), OptionsResult::Run) << error;
    EXPECT_EQ(o.joinPath, "out.mp4");
    EXPECT_EQ(o.joinParts, (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(o.dataFolder, "d");

    // K has to lie from 1 to N, which rules out 0/4, 5/4 and 1/0. In the row with --join, out.mp4
    // and --data the option ends the list before any part was named, so it is refused like a bare
    // --join.
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } refused[] = {
        {{"--part", "1/2"}, "--part only applies with --export"},
        {{"--crf", "17"}, "--crf only applies with --export"},
        {{"--preset", "fast"}, "--preset only applies with --export"},
        {{"--export", "a.mp4", "--part", "0/4"}, "--part: '0/4' is not K/N"},
        {{"--export", "a.mp4", "--part", "5/4"}, "--part: '5/4' is not K/N"},
        {{"--export", "a.mp4", "--part", "4"}, "--part: '4' is not K/N"},
        {{"--export", "a.mp4", "--part", "1/0"}, "--part: '1/0' is not K/N"},
        {{"--export", "a.mp4", "--part", "-1/4"}, "--part: '-1/4' is not K/N"},
        {{"--export", "a.mp4", "--part", "1/4/2"}, "--part: '1/4/2' is not K/N"},
        {{"--export", "a.mp4", "--part"}, "--part needs K/N"},
        {{"--export", "a.mp4", "--crf", "52"}, "--crf: '52' is not a constant rate factor from 0 (lossless) to 51"},
        {{"--export", "a.mp4", "--crf", "-1"}, "--crf: '-1'"},
        {{"--export", "a.mp4", "--crf", "17.5"}, "--crf: '17.5'"},
        {{"--export", "a.mp4", "--preset", "quick"}, "--preset: 'quick' is not one of x264's presets (ultrafast,"},
        {{"--export", "a.mp4", "--preset", ""}, "--preset needs an x264 preset name"},
        {{"--join"}, "--join needs the video to write and at least one part"},
        {{"--join", "out.mp4"}, "--join needs the video to write and at least one part"},
        {{"--join", "out.mp4", "--data", "d"}, "--join needs the video to write and at least one part"},
        {{"--join", "out.mp4", "a.mp4", "--export", "b.mp4"}, "--export does not apply with --join"},
        {{"--join", "out.mp4", "a.mp4", "--fps", "30"}, "--fps does not apply with --join"},
        {{"--join", "out.mp4", "a.mp4", "--crf", "0"}, "--crf does not apply with --join"},
        {{"--join", "out.mp4", "a.mp4", "--from", "3"}, "--from does not apply with --join"},
    };
    for (const Case& c : refused) {
        std::string all;
        for (const char* a : c.args)
            all += std::string(a) + " ";
        SCOPED_TRACE(all);
        // error is shared by the rows, so it is emptied to keep an earlier message from satisfying
        // a row that sets none.
        error.clear();
        EXPECT_EQ(Parse(c.args, &o, &error), OptionsResult::Error);
        // Comparing from position 0 over the expected length demands that the message begins with
        // the text, which is stricter than the search used in the other tables.
        EXPECT_EQ(error.compare(0, strlen(c.error), c.error), 0) << error;
    }
}

} // namespace
