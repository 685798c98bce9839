/*
 * Turns UTF-8 arguments into an SOptions and judges whether they fit together. COptionParser goes
 * through the arguments once, from left to right, and stores options, the command and its
 * arguments; CheckCommand then judges the finished SOptions, so options may stand before or after
 * the command. A failure leaves its message in sError and gives false. The later checks take an
 * empty sError for success, so the caller must pass it in empty. The help text at the end repeats
 * names and limits held in the code and has to change with them.
 */
#include "options.h"

#include <algorithm>
#include <optional>
#include <set>

#include "pack_writer.h"
#include "text.h"

namespace vlxfs {

namespace {

// Positional accepts only these as the command. A name added here also needs its rules in
// CheckCommand, or it will take any number of arguments.
const std::set<std::string> kCommands = {"which",     "cat",    "stat", "ls",
                                         "conflicts", "verify", "pack"};

// Gives no value and sets sError when the text is not UTF-8; otherwise sError is left as it was.
std::optional<std::wstring> Wide(const std::string& sArg, std::string& sError)
{
    auto sWide = FromUtf8(sArg);
    if (!sWide)
        sError = "argument is not valid UTF-8: " + sArg;
    return sWide;
}

// --path DIR[=MASK]: the mask follows the last '='.
bool ParseSearchPath(const std::string& sArg, SSearchPathOption& path, std::string& sError)
{
    std::string sDirectory = sArg;
    // Splitting at the last '=' lets a directory contain one: "a=b=0x3" is directory "a=b" with
    // mask text "0x3". Such a directory needs its mask written out, since "a=b" alone takes "b"
    // for the mask.
    const std::size_t uEquals = sArg.rfind('=');
    if (uEquals != std::string::npos) {
        const auto mask = ParseMask(sArg.substr(uEquals + 1));
        if (!mask) {
            sError = "bad group mask in --path " + sArg;
            return false;
        }
        // Without '=' this is not reached, and the mask keeps the default of SSearchPathOption.
        path.uMask = *mask;
        sDirectory = sArg.substr(0, uEquals);
    }
    auto sWide = Wide(sDirectory, sError);
    if (!sWide || sWide->empty()) {
        // Two failures meet here. Bad UTF-8 already has its message from Wide, which must not be
        // overwritten; an empty directory, as in "=1", has none yet.
        if (sError.empty())
            sError = "--path needs a directory";
        return false;
    }
    path.sDirectory = *sWide;
    return true;
}

// Reads the arguments through one position, m_i, which both Parse and Value move: Value steps over
// the argument it takes as an option's value, so Parse does not see it again. The arguments,
// options and error text are held by reference and must outlive the parser.
class COptionParser {
public:
    COptionParser(const std::vector<std::string>& args, SOptions& options, std::string& sError)
        : m_args(args), m_options(options), m_sError(sError)
    {
    }

    // Stops at the first failure, and the options read before it stay set, so SOptions is of use
    // only after true.
    bool Parse()
    {
        bool bOptionsEnd = false;
        for (m_i = 0; m_i < m_args.size(); ++m_i) {
            const std::string& sArg = m_args[m_i];
            // The first "--" is dropped and makes everything after it positional, even a second
            // "--" or a name that begins with '-'. A lone "-" is positional anywhere, because an
            // option needs more than one character.
            if (!bOptionsEnd && sArg == "--") {
                bOptionsEnd = true;
            } else if (!bOptionsEnd && sArg.size() > 1 && sArg[0] == '-') {
                if (!ParseOption(sArg))
                    return false;
            } else if (!Positional(sArg)) {
                return false;
            }
        }
        return true;
    }

private:
    // The value of an option: after '=' in the same argument, else the next one.
    std::optional<std::string> Value(const std::string& sName, const std::string& sInline,
                                     bool bHasInline)
    {
        // An inline value may be empty: "--hint=" gives an empty hint and does not reach for the
        // next argument.
        if (bHasInline)
            return sInline;
        if (m_i + 1 >= m_args.size()) {
            m_sError = sName + " needs a value";
            return std::nullopt;
        }
        // Takes the next argument whatever it looks like, even one that begins with '-'. For
        // "--mask 0x1 ls" with m_i at 0, this returns "0x1" and leaves m_i at 1; the loop in Parse
        // then goes on to "ls".
        return m_args[++m_i];
    }

    bool ParseOption(const std::string& sArg)
    {
        // The first '=' ends the name, while ParseSearchPath looks for the last one:
        // "--path=a=b=1" is option "--path" with value "a=b=1", which becomes directory "a=b" and
        // mask "1".
        const std::size_t uEquals = sArg.find('=');
        const bool bHasInline = uEquals != std::string::npos;
        const std::string sName = bHasInline ? sArg.substr(0, uEquals) : sArg;
        const std::string sInline = bHasInline ? sArg.substr(uEquals + 1) : std::string();

        // Each name here needs its branch in SetFlag, where whatever is left over means help.
        static const std::set<std::string> kFlags = {"--slow", "--no-pack", "--raw",
                                                     "--json", "--explain", "--help",
                                                     "-h",     "--version", "--follow-links"};
        if (kFlags.count(sName)) {
            // A flag with a value, such as "--json=1", is an error and is not silently taken as
            // set.
            if (bHasInline) {
                m_sError = sName + " takes no value";
                return false;
            }
            SetFlag(sName);
            return true;
        }
        // The name is checked before a value is fetched, so a mistyped last option is called
        // unknown and not short of a value. A new option must be added here and in SetValue, whose
        // final branch treats any remaining name as a pack.
        if (sName != "--app-dir" && sName != "--path" && sName != "--pack" && sName != "--packs" &&
            sName != "--hint" && sName != "--mask" && sName != "--mount" && sName != "--method" &&
            sName != "--level") {
            m_sError = "unknown option " + sArg;
            return false;
        }
        const auto sValue = Value(sName, sInline, bHasInline);
        // When Value gives nothing, it has already set the message.
        return sValue && SetValue(sName, *sValue);
    }

    // "--help" and "-h" both end in the last branch. Repeating a flag changes nothing.
    void SetFlag(const std::string& sName)
    {
        if (sName == "--slow")
            m_options.bSlow = true;
        else if (sName == "--no-pack")
            m_options.bNoPack = true;
        else if (sName == "--raw")
            m_options.bRaw = true;
        else if (sName == "--json")
            m_options.bJson = true;
        else if (sName == "--explain")
            m_options.bExplain = true;
        else if (sName == "--version")
            m_options.bVersion = true;
        else if (sName == "--follow-links")
            m_options.bFollowLinks = true;
        else
            m_options.bHelp = true;
    }

    // Options that keep or parse the UTF-8 text come first; those left over share the conversion
    // to wide text further down. A repeated --path, --mount, --pack or --packs adds to its list,
    // while for the others the last value wins.
    bool SetValue(const std::string& sName, const std::string& sValue)
    {
        if (sName == "--mount") {
            if (sValue.empty()) {
                m_sError = "--mount needs a directory or a pack";
                return false;
            }
            // Kept as given: the split at '@' depends on what the library can mount, so it is left
            // to ConfigureMounts.
            m_options.mounts.push_back({sValue});
            return true;
        }
        if (sName == "--path") {
            SSearchPathOption path;
            if (!ParseSearchPath(sValue, path, m_sError))
                return false;
            // Added only once the whole value has been parsed, so a bad one leaves no half-filled
            // entry.
            m_options.paths.push_back(path);
            return true;
        }
        if (sName == "--method") {
            // Not judged yet: CheckPackMethod does that after all arguments are read, together
            // with --level, which may come before or after.
            m_options.sPackMethod = sValue;
            return true;
        }
        if (sName == "--level") {
            // Digits only, and at most two, so std::stoi can neither throw nor overflow. "-1" and
            // "100" fail here; "99" passes and is left to the range check of the method.
            const bool bDigits = !sValue.empty() && sValue.size() <= 2 &&
                                 std::all_of(sValue.begin(), sValue.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
            if (!bDigits)
                m_sError = "bad level " + sValue;
            m_options.bHasLevel = bDigits;
            m_options.iLevel = bDigits ? std::stoi(sValue) : -1;
            return bDigits;
        }
        if (sName == "--mask") {
            const auto mask = ParseMask(sValue);
            if (!mask)
                m_sError = "bad group mask " + sValue;
            // The 0 is only stored together with a failure, which ends the parse.
            m_options.uMask = mask.value_or(0);
            return mask.has_value();
        }
        auto sWide = Wide(sValue, m_sError);
        if (!sWide)
            return false;
        if (sName == "--app-dir") {
            m_options.sAppDirectory = *sWide;
        } else if (sName == "--hint") {
            // The flag tells an empty hint from no hint at all, which the string alone could not.
            m_options.bHasHint = true;
            m_options.sHint = *sWide;
        } else {
            // Both options share one list, so that packs are kept in the order given across the
            // two; the flag marks the wildcards.
            m_options.packs.push_back({*sWide, sName == "--packs"});
        }
        return true;
    }

    bool Positional(const std::string& sArg)
    {
        // Holds until a valid command is stored, so the first positional is the command and the
        // later ones are its arguments.
        if (m_options.sCommand.empty()) {
            if (!kCommands.count(sArg)) {
                m_sError = "unknown command " + sArg;
                return false;
            }
            m_options.sCommand = sArg;
            return true;
        }
        auto sWide = Wide(sArg, m_sError);
        if (!sWide)
            return false;
        // The two lists grow together, so the same index gives the same argument in wide and in
        // UTF-8 form. The conversion comes first, and a failure adds to neither.
        m_options.args.push_back(*sWide);
        m_options.argsUtf8.push_back(sArg);
        return true;
    }

    const std::vector<std::string>& m_args;
    // Position of the argument being read; Value moves it on when it takes the next one.
    std::size_t m_i{0};
    SOptions& m_options;
    std::string& m_sError;
};

// The options of the registry that mounts replace; the first one given, or none.
const char* RegistryOption(const SOptions& options)
{
    // These tests look at the stored values, so "--app-dir=" or a --mask equal to kAllGroups
    // passes as not given. Their order decides which option is named when there are several:
    // --slow with --path reports --path.
    if (!options.sAppDirectory.empty())
        return "--app-dir";
    if (!options.paths.empty())
        return "--path";
    // The front of the list is the pack option given first, and its flag recovers which of the two
    // spellings was used.
    if (!options.packs.empty())
        return options.packs.front().bMask ? "--packs" : "--pack";
    if (options.bSlow)
        return "--slow";
    if (options.bHasHint)
        return "--hint";
    if (options.uMask != kAllGroups)
        return "--mask";
    if (options.bNoPack)
        return "--no-pack";
    if (options.bRaw)
        return "--raw";
    return nullptr;
}

// What --mount allows: the commands ls, stat, cat and conflicts, without the
// registry's options.
bool CheckMounts(const SOptions& options, std::string& sError)
{
    // A command that cannot work on mounts is reported ahead of any option that clashes with them.
    const std::string& sCommand = options.sCommand;
    if (sCommand == "which" || sCommand == "verify" || sCommand == "pack")
        sError = sCommand + " does not apply to --mount";
    else if (const char* pszOption = RegistryOption(options))
        sError = std::string(pszOption) + " does not combine with --mount";
    return sError.empty();
}

// --method names a method this build writes, and --level one of its levels.
bool CheckPackMethod(const SOptions& options, std::string& sError)
{
    // Stands when no --method is given, so a level alone is judged as one of deflate.
    EPackMethod eMethod = EPackMethod::kDeflate;
    // PackLevels fills both bounds inside the chain below, and the range test after it depends on
    // that order. With "--level 12" and no method, the bounds become those of deflate, 1 to 9 by
    // the help text, and 12 is refused with that range in the message.
    int iLowest = 0;
    int iHighest = 0;
    if (!options.sPackMethod.empty() && !ParsePackMethod(options.sPackMethod, eMethod))
        sError = "unknown method " + options.sPackMethod + " (store, deflate, zstd or lzma)";
    else if (!PackMethodAvailable(eMethod))
        sError = "this build of vlxfs cannot write " + options.sPackMethod;
    else if (options.bHasLevel && !PackLevels(eMethod, iLowest, iHighest))
        sError = "--level does not apply to store";
    else if (options.bHasLevel && (options.iLevel < iLowest || options.iLevel > iHighest))
        sError = "the level of " +
                 std::string(options.sPackMethod.empty() ? "deflate" : options.sPackMethod) +
                 " is " + std::to_string(iLowest) + " to " + std::to_string(iHighest);
    return sError.empty();
}

// Which commands take --json and --explain, and how many arguments.
bool CheckCommand(const SOptions& options, std::string& sError)
{
    // The chain reports the first problem only. A branch that calls another check is entered just
    // when that check failed and has set sError, so it returns at once; when the check passes, the
    // condition is false and the chain goes on to the next rule.
    const std::string& sCommand = options.sCommand;
    const std::size_t uArgs = options.args.size();
    if (sCommand.empty())
        sError = "no command given";
    else if (!options.mounts.empty() && !CheckMounts(options, sError))
        return false;
    else if (options.bJson && (sCommand == "cat" || sCommand == "pack"))
        sError = "--json does not apply to " + sCommand;
    else if (options.bExplain && sCommand != "which")
        sError = "--explain applies to which only";
    else if (options.bFollowLinks && sCommand != "pack")
        sError = "--follow-links applies to pack only";
    else if ((!options.sPackMethod.empty() || options.bHasLevel) && sCommand != "pack")
        sError = "--method and --level apply to pack only";
    else if (sCommand == "pack" && !CheckPackMethod(options, sError))
        return false;
    else if ((sCommand == "which" || sCommand == "cat" || sCommand == "stat") && uArgs == 0)
        sError = sCommand + " needs at least one name";
    else if (sCommand == "ls" && uArgs > 1)
        sError =
            "ls takes at most one " + std::string(options.mounts.empty() ? "pattern" : "directory");
    else if ((sCommand == "conflicts" || sCommand == "verify") && uArgs != 0)
        sError = sCommand + " takes no arguments";
    else if (sCommand == "pack" && uArgs != 2)
        sError = "pack needs OUT.pak and DIR";
    // Still empty only when no rule above applied.
    return sError.empty();
}

} // namespace

// On false, sError holds a message for the user, and the options must not be used.
bool ParseCommandLine(const std::vector<std::string>& args, SOptions& options, std::string& sError)
{
    if (!COptionParser(args, options, sError).Parse())
        return false;
    // Help and version need no valid command, so the rules are skipped for them: "--help" alone
    // passes. An unknown option beside it still fails, because the parse comes first.
    return options.bHelp || options.bVersion || CheckCommand(options, sError);
}

// The returned pointer is to a string literal, which lives as long as the program, so the caller
// frees nothing.
const char* UsageText()
{
    // A raw literal: line breaks and indentation are printed as they stand, and \xHH stays a
    // backslash and letters. The text must not contain a closing parenthesis directly followed by
    // a double quote, which would end it. The level ranges are written out here, while
    // CheckPackMethod takes them from PackLevels, so the two have to be kept equal by hand.
    return R"(Usage: vlxfs [OPTIONS] COMMAND [ARGS...]

Looks into a vlxfile registry configured as a host would configure it, or
into the mounts of the modern interface (--mount).

Commands:
  which NAME...      where each name resolves: pack entry (pack, key) or loose file
  cat NAME...        write the contents of each name to standard output
  stat NAME...       size, source and full path of each name
  ls [PATTERN]       the pack index, one entry a line: size, compressed size,
                     pack, key (PATTERN: case-insensitive wildcard)
  conflicts          every name more than one source provides, which one wins
  verify             read every indexed pack entry and check it
  pack OUT.pak DIR   write a reproducible zip of a directory tree

Mounts (the modern interface, instead of a registry; in the order given, the
earliest first):
  --mount DIR        mount a directory at the root; repeatable
  --mount PACK[@POINT]
                     mount a zip pack, its entries under POINT (default the
                     root); a path that is no directory is taken as a pack,
                     and DIR@POINT mounts a directory at POINT
With mounts, ls [DIR] lists a directory merged across every mount (size,
packed size, source, name; "dir" for a directory), conflicts lists every
source of each name that has more than one (the winner first), and stat and
cat read the winning source. Names are UTF-8; the library refuses those that
could reach outside the mounts. which, verify, pack and the registry and query
options do not apply. Each mount that fails is named with the library's
message; vlxfs then stops with status 2.

Registry (in the order given; relative paths are taken from the directory
vlxfs was started in):
  --app-dir DIR      application directory (default: the current directory),
                     the base of both lookups; with --slow the command runs in
                     a vlxfs started there (the walking lookup's base is the
                     current directory, which vlxfs never changes)
  --path DIR[=MASK]  register a search directory (mask 0x.. or decimal,
                     default all groups); repeatable
  --pack FILE        register a pack (InsertPack); repeatable
  --packs GLOB       register packs by wildcard (InsertPackFromMask); each
                     match is registered by its bare name, which the library
                     resolves against the application directory; repeatable
  --slow             walking lookup instead of the indexed one
Each pack that --pack names or --packs matches and that does not register, and
each GLOB that matches nothing, is named on standard error; vlxfs then stops
with status 2.

Query:
  --hint DIR         directory hint (relative to the application directory)
  --mask M           group mask of the queries (default all groups)
  --no-pack          leave pack entries out of the absolute-name and
                     application-directory probes
  --raw              pass names unnormalised (normalise flag 0)

Pack:
  --follow-links     also pack the files that symbolic links outside DIR lead
                     to (by default they are skipped with a warning)
  --method METHOD    store, deflate (the default), zstd or lzma: each file is
                     compressed so when that makes it smaller, else stored
  --level N          the method's level: 1-9 for deflate, 1-22 for zstd,
                     0-9 for lzma

Output:
  --explain          which: list every probe of the lookup, in its order
  --json             JSON output for which, stat, ls, conflicts and verify
  --help, --version

Control characters in names are shown as \xHH in text output.

Exit status: 0 when everything asked for resolved and verified, 1 when
something did not, 2 for usage errors or unreadable input.
)";
}

} // namespace vlxfs
