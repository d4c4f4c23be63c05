// Turns the reference (docs/reference.md) into the manual page thrice(1),
// so that the page and the reference are one text. It reads the small part
// of Markdown the documents use: headings, paragraphs, "- " lists, fenced
// blocks, tables, `code`, *emphasis*, **strong**, [links](target) and
// one-line HTML comments, and writes man(7) with tbl(1) tables.
//
// The reference shows each subcommand's options as `$ thrice help SUB`
// and the tool's output; the page keeps the output and drops the command.
//
// With a SUBCOMMAND it writes that subcommand's page, thrice-SUB(1), from
// its section alone, as `man thrice-run` finds it.
//
// usage: thrice-md-to-man REFERENCE.md OUTPUT.1 VERSION [SUBCOMMAND]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Characters that roff reads as requests or escapes, made literal.
std::string escape_char(char c, bool in_code) {
  switch (c) {
    case '\\': return "\\e";
    case '-': return in_code ? "\\-" : "-";
    case '\'': return "\\(aq";
    case '`': return "\\(ga";
    case '^': return "\\(ha";
    case '~': return "\\(ti";
    default: return std::string(1, c);
  }
}

// A UTF-8 sequence starting at text[i] as a roff \[uXXXX] escape, so the
// page is plain ASCII whatever reads it; `i` moves to its last byte.
std::string unicode_escape(const std::string& text, std::size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  unsigned code = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : lead & 0x1Fu;
  for (int k = 0; k < extra && i + 1 < text.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\[u%04X]", code);
  return buffer;
}

// Text made literal for roff, code or not.
std::string escape_text(const std::string& text, bool in_code) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      out += unicode_escape(text, i);
    } else {
      out += escape_char(text[i], in_code);
    }
  }
  return out;
}

// A roff text line may not start with a control character.
std::string guard_line(const std::string& line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) return "\\&" + line;
  return line;
}

// Inline Markdown: code spans in bold (what one types), emphasis in
// italics, links as their text, a backslash before | or * as the
// character itself.
std::string inline_text(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '*' || text[i + 1] == '_')) {
      out += text[++i];
    } else if (c == '`') {
      const auto end = text.find('`', i + 1);
      if (end == std::string::npos) {
        out += escape_char(c, false);
        continue;
      }
      out += "\\fB";
      for (std::size_t j = i + 1; j < end; ++j) {
        // A table cell writes | in code as \|.
        if (text[j] == '\\' && j + 1 < end && text[j + 1] == '|') continue;
        if (static_cast<unsigned char>(text[j]) >= 0x80) {
          out += unicode_escape(text, j);
        } else {
          out += escape_char(text[j], true);
        }
      }
      out += "\\fR";
      i = end;
    } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("**", i + 2);
      if (end == std::string::npos) {
        out += "**";
        ++i;
        continue;
      }
      out += "\\fB" + inline_text(text.substr(i + 2, end - i - 2)) + "\\fR";
      i = end + 1;
    } else if (c == '*' && i + 1 < text.size() && text[i + 1] != ' ') {
      const auto end = text.find('*', i + 1);
      if (end == std::string::npos) {
        out += '*';
        continue;
      }
      out += "\\fI" + inline_text(text.substr(i + 1, end - i - 1)) + "\\fR";
      i = end;
    } else if (c == '[' || (c == '!' && i + 1 < text.size() && text[i + 1] == '[')) {
      const std::size_t open = c == '!' ? i + 1 : i;
      const auto close = text.find("](", open);
      const auto end = close == std::string::npos ? std::string::npos : text.find(')', close);
      if (end == std::string::npos) {
        out += escape_char(c, false);
        continue;
      }
      out += inline_text(text.substr(open + 1, close - open - 1));
      // Another document is named after the text, as the page cannot link.
      const std::string target = text.substr(close + 2, end - close - 2);
      const std::string file = target.substr(0, target.find('#'));
      if (c != '!' && file.size() > 3 && file.compare(file.size() - 3, 3, ".md") == 0 && file != "reference.md")
        out += " (" + escape_text("docs/" + file, false) + ")";
      i = end;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      out += unicode_escape(text, i);
    } else {
      out += escape_char(c, false);
    }
  }
  return out;
}

// Heading text without its Markdown marks.
std::string heading_text(const std::string& text) {
  std::string plain;
  for (char c : text)
    if (c != '`') plain += c;
  return inline_text(plain);
}

std::vector<std::string> table_cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  std::string body = trim(row);
  if (!body.empty() && body.front() == '|') body.erase(0, 1);
  if (!body.empty() && body.back() == '|') body.pop_back();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '|') {
      cell += "\\|";
      ++i;
    } else if (body[i] == '|') {
      cells.push_back(trim(cell));
      cell.clear();
    } else {
      cell += body[i];
    }
  }
  cells.push_back(trim(cell));
  return cells;
}

bool is_separator(const std::string& row) {
  const std::string t = trim(row);
  if (t.empty() || t[0] != '|') return false;
  for (char c : t)
    if (c != '|' && c != '-' && c != ':' && c != ' ') return false;
  return true;
}

class Converter {
 public:
  explicit Converter(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  std::string run(const std::string& version) {
    out_ << "'\\\" t\n";
    out_ << ".\\\" Made from docs/reference.md by man/md_to_man.cpp; edit that file instead.\n";
    out_ << ".TH THRICE 1 \"\" \"thrice " << version << "\" \"thrice manual\"\n";
    out_ << ".SH NAME\nthrice \\- a MIPS-I board in software, its demo image and the tools to compare a core against it\n";
    out_ << ".SH SYNOPSIS\n.nf\n\\fBthrice\\fR \\fISUBCOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]\n"
            "\\fBthrice help\\fR [\\fISUBCOMMAND\\fR]\n\\fBthrice \\-\\-version\\fR\n.fi\n";
    out_ << ".SH DESCRIPTION\n";
    while (at_ < lines_.size()) block();
    return out_.str();
  }

  // The page thrice-SUB(1): the reference's section `### thrice SUB`, named
  // and summed up by the first lines of the help it shows. Empty when the
  // reference has no such section.
  std::string run_subcommand(const std::string& version, const std::string& sub) {
    const std::string heading = "### thrice " + sub;
    std::size_t begin = 0;
    while (begin < lines_.size() && lines_[begin] != heading) ++begin;
    if (begin == lines_.size()) return "";
    std::size_t end = begin + 1;
    while (end < lines_.size() && !starts_with(lines_[end], "### ") && !starts_with(lines_[end], "## ") &&
           !starts_with(lines_[end], "# "))
      ++end;
    std::string summary;
    std::string usage;
    for (std::size_t i = begin; i + 1 < end; ++i) {
      if (starts_with(lines_[i], "$ thrice help " + sub)) {
        summary = lines_[i + 1];
        for (std::size_t j = i + 1; j < end && usage.empty(); ++j)
          if (starts_with(lines_[j], "Usage: ")) usage = lines_[j].substr(7);
        break;
      }
    }
    std::string upper;
    for (char c : sub) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    out_ << "'\\\" t\n";
    out_ << ".\\\" Made from docs/reference.md by man/md_to_man.cpp; edit that file instead.\n";
    out_ << ".TH THRICE-" << upper << " 1 \"\" \"thrice " << version << "\" \"thrice manual\"\n";
    out_ << ".SH NAME\nthrice-" << sub << " \\- " << escape_text(summary, false) << "\n";
    out_ << ".SH SYNOPSIS\n.nf\n" << escape_text(usage, true) << "\n.fi\n";
    out_ << ".SH DESCRIPTION\n";
    lines_ = std::vector<std::string>(lines_.begin() + static_cast<long>(begin) + 1, lines_.begin() + static_cast<long>(end));
    at_ = 0;
    while (at_ < lines_.size()) block();
    out_ << ".SH SEE ALSO\n\\fBthrice\\fR(1), the whole reference\n";
    return out_.str();
  }

 private:
  void block() {
    const std::string& line = lines_[at_];
    const std::string t = trim(line);
    if (t.empty()) {
      ++at_;
    } else if (starts_with(t, "<!--")) {
      while (at_ < lines_.size() && lines_[at_].find("-->") == std::string::npos) ++at_;
      ++at_;
    } else if (starts_with(line, "```")) {
      fenced();
    } else if (starts_with(line, "#")) {
      heading();
    } else if (starts_with(line, "|")) {
      table();
    } else if (starts_with(line, "- ")) {
      list();
    } else {
      paragraph();
    }
  }

  void heading() {
    const std::string& line = lines_[at_++];
    std::size_t level = 0;
    while (level < line.size() && line[level] == '#') ++level;
    const std::string text = heading_text(trim(line.substr(level)));
    if (level == 1) return;  // the document's title: the page has its own NAME
    // The contents list is for the Markdown reader; the page has its own.
    if (level == 2 && text == "Contents") {
      while (at_ < lines_.size() && !starts_with(lines_[at_], "#")) ++at_;
      return;
    }
    if (level == 2) {
      std::string upper;
      for (char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      out_ << ".SH \"" << upper << "\"\n";
    } else if (level == 3) {
      out_ << ".SS \"" << text << "\"\n";
    } else {
      out_ << ".PP\n\\fB" << text << "\\fR\n";
    }
  }

  // Lines up to a blank line or the start of another kind of block.
  std::vector<std::string> running_text(std::size_t indent) {
    std::vector<std::string> text;
    while (at_ < lines_.size()) {
      const std::string& line = lines_[at_];
      const std::string t = trim(line);
      if (t.empty() || starts_with(line, "```") || starts_with(line, "#") || starts_with(line, "|") ||
          starts_with(t, "<!--") || (!text.empty() && starts_with(line, "- ")))
        break;
      if (!text.empty() && indent > 0 && line.compare(0, indent, std::string(indent, ' ')) != 0) break;
      text.push_back(t);
      ++at_;
    }
    return text;
  }

  void paragraph() {
    out_ << ".PP\n";
    for (const std::string& t : running_text(0)) out_ << guard_line(inline_text(t)) << "\n";
  }

  void list() {
    while (at_ < lines_.size() && starts_with(lines_[at_], "- ")) {
      out_ << ".IP \\(bu 2\n";
      std::string first = lines_[at_].substr(2);
      ++at_;
      out_ << guard_line(inline_text(trim(first))) << "\n";
      for (const std::string& t : running_text(2)) out_ << guard_line(inline_text(t)) << "\n";
      while (at_ < lines_.size() && trim(lines_[at_]).empty() && at_ + 1 < lines_.size() &&
             starts_with(lines_[at_ + 1], "- "))
        ++at_;
    }
    out_ << ".PP\n";
  }

  void fenced() {
    const std::string fence = lines_[at_].substr(0, lines_[at_].find_first_not_of('`'));
    const std::string kind = trim(lines_[at_].substr(fence.size()));
    ++at_;
    std::vector<std::string> body;
    while (at_ < lines_.size() && trim(lines_[at_]) != fence) body.push_back(lines_[at_++]);
    ++at_;
    // The tool's own help: the page shows what it prints.
    if (kind == "console" && !body.empty() && starts_with(body[0], "$ thrice help")) body.erase(body.begin());
    out_ << ".PP\n.RS 2\n.nf\n";
    for (const std::string& line : body) {
      out_ << guard_line(escape_text(line, true)) << "\n";
    }
    out_ << ".fi\n.RE\n";
  }

  void table() {
    std::vector<std::vector<std::string>> rows;
    bool header = false;
    while (at_ < lines_.size() && starts_with(trim(lines_[at_]), "|")) {
      if (is_separator(lines_[at_])) {
        header = rows.size() == 1;
      } else {
        rows.push_back(table_cells(lines_[at_]));
      }
      ++at_;
    }
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    out_ << ".TS\nallbox tab(\t);\n";
    auto format = [&](const char* kind) {
      for (std::size_t c = 0; c < columns; ++c) out_ << (c ? " " : "") << kind;
    };
    if (header) {
      format("lb");
      out_ << "\n";
    }
    format("lx");
    out_ << ".\n";
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < columns; ++c) {
        const std::string cell = c < row.size() ? row[c] : "";
        out_ << (c ? "\t" : "") << "T{\n" << guard_line(inline_text(cell)) << "\nT}";
      }
      out_ << "\n";
    }
    out_ << ".TE\n";
  }

  std::vector<std::string> lines_;
  std::size_t at_ = 0;
  std::ostringstream out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: thrice-md-to-man REFERENCE.md OUTPUT.1 VERSION [SUBCOMMAND]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "thrice-md-to-man: " << argv[1] << ": cannot be read\n";
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Converter converter(std::move(lines));
  const std::string page = argc == 5 ? converter.run_subcommand(argv[3], argv[4]) : converter.run(argv[3]);
  if (page.empty()) {
    std::cerr << "thrice-md-to-man: " << argv[1] << ": no section `### thrice " << argv[4] << "`\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  out.flush();
  if (!out) {
    std::cerr << "thrice-md-to-man: " << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
