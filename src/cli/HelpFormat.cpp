// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HelpFormat.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "buildinfo/BuildInfo.h"

namespace tessimar::cli {
namespace {

// Where an entry's help starts: the names and value word stand in the columns before it. The
// manual page is made from help at 80 columns (resources/cli/make-cli-docs.sh reads this
// layout); narrower help gives the names a third of the width.
constexpr std::size_t kHelpColumn = 30;

std::size_t HelpColumn(std::size_t width) { return std::min(kHelpColumn, width / 3); }

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The bytes of text's first count characters.
std::size_t BytesOfCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return i;
}

std::optional<std::size_t> WholeNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::size_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || v > 100000) return std::nullopt;
    v = v * 10 + static_cast<std::size_t>(*p - '0');
  }
  return v;
}

// The program's layout on CLI11's help: see HelpFormat.h.
class ProgramFormatter final : public CLI::Formatter {
 public:
  explicit ProgramFormatter(std::size_t width) : width_(width) {
    column_width(HelpColumn(width));
    label("REQUIRED", "");
    label("Positionals", "Arguments");
    label("SUBCOMMAND", "COMMAND");
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string& text = app->get_description();
    return text.empty() ? std::string() : WrapText(text, width_, 0);
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string line = CLI::Formatter::make_usage(app, std::move(name));
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return WrapText(line, width_, 2);
  }

  std::string make_footer(const CLI::App* app) const override {
    const std::string& text = app->get_footer();
    return text.empty() ? std::string() : WrapText(text, width_, 0);
  }

  std::string make_option(const CLI::Option* opt, bool positional) const override {
    return Entry(make_option_name(opt, positional) + make_option_opts(opt), make_option_desc(opt));
  }

  // The value word as the option names it, without the checks CLI11 appends (":NONNEGATIVE",
  // ":{a,b}") and without "REQUIRED": the help says what the value is in words.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_type_size() == 0 || opt->get_positional()) return {};
    std::string type = opt->get_type_name();
    type = type.substr(0, type.find(':'));
    return type.empty() ? std::string() : " " + type;
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    return Entry(sub->get_display_name(true), sub->get_description());
  }

 private:
  // "  NAMES VALUE" and the help beside it from the help column on, or below it when the names
  // leave no room.
  std::string Entry(const std::string& head, const std::string& help) const {
    const std::size_t column = get_column_width();
    std::string out = WrapText("  " + head, width_, 4);
    if (help.empty()) return out;
    const std::size_t headLength = Characters("  " + head);
    std::string body = WrapText(std::string(column, ' ') + help, width_, column);
    if (headLength + 2 <= column && out.find('\n') + 1 == out.size()) {
      // On the head's line: the head, then the help's first line from the column on.
      out.pop_back();
      return out + body.substr(headLength);
    }
    return out + body;
  }

  std::size_t width_;
};

}  // namespace

std::size_t HelpWidth() {
  std::size_t width = 80;
  if (const std::optional<std::size_t> columns = WholeNumber(std::getenv("COLUMNS"));
      columns && *columns > 0) {
    width = *columns;
  } else if (winsize size{}; isatty(STDOUT_FILENO) != 0 &&
                             ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    width = size.ws_col;
  }
  return std::max(width, kNarrowestHelp);
}

std::string WrapText(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t lineStart = 0;  // where the line being filled starts in out
  const auto newLine = [&] {
    while (out.size() > lineStart && out.back() == ' ') out.pop_back();
    out += '\n';
    lineStart = out.size();
    out.append(indent, ' ');
  };
  // The leading blanks of the text are kept (an entry's help column starts with them).
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') out += text[i++];
  bool lineHasWord = false;
  while (i < text.size()) {
    if (text[i] == '\n') {
      newLine();
      lineHasWord = false;
      ++i;
      continue;
    }
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find_first_of(" \n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      const std::size_t used = Characters(std::string_view(out).substr(lineStart));
      const std::size_t room =
          width > used + (lineHasWord ? 1 : 0) ? width - used - (lineHasWord ? 1 : 0) : 0;
      if (Characters(word) <= room) {
        if (lineHasWord) out += ' ';
        out += word;
        lineHasWord = true;
        break;
      }
      if (lineHasWord) {
        newLine();
        lineHasWord = false;
        continue;
      }
      // A word longer than a whole line: as much of it as fits, the rest on the next line (the
      // indent is narrower than the width, so room is at least one character); a list such
      // as "s16|s24|f32" or "60,7000" is broken after one of its separators where it can be.
      std::size_t take = BytesOfCharacters(word, std::max<std::size_t>(room, 1));
      const std::size_t separator = word.substr(0, take).find_last_of("|,");
      if (separator != std::string_view::npos && separator > 0) take = separator + 1;
      out += word.substr(0, take);
      word.remove_prefix(take);
      if (!word.empty()) {
        newLine();
        lineHasWord = false;
      }
    }
  }
  while (out.size() > lineStart && out.back() == ' ') out.pop_back();
  return out + "\n";
}

void UseProgramHelp(CLI::App& app) {
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("-V,--version",
                       std::string(buildinfo::kProductName) + " " + buildinfo::kFileVersion,
                       "show the version and exit");
  app.formatter(std::make_shared<ProgramFormatter>(HelpWidth()));
}

}  // namespace tessimar::cli
