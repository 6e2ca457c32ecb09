// The built-in editor: one character typed at the start of a 2,000-line
// message (time per key, and bytes sent to the terminal against the floor
// of one byte per cell that changed); Enter putting a line in and Backspace
// joining it again in the middle of the screen (bytes sent, and whether the
// screen copy is then what drawing the page afresh gives); and opening the
// editor on a 70 KB message and saving it, against writing that text to a
// file once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "editor/editor.h"
#include "editor/edstate.h"
#include "screen/ansi.h"
#include "screen/term_io.h"
#include "screen/win.h"

namespace tumek {
namespace {

// Paragraphs of five lines of at least `fill` characters, as typed text comes out of
// reflow: a soft line end inside a paragraph, a line feed at its end.
TextLine* make_text(int lines, size_t fill = 68) {
  static const char* kWords[] = {"message", "area", "tosser", "node", "reply", "quoted",
                                 "the", "of", "net", "point", "echo", "mail"};
  TextLine* head = nullptr;
  TextLine* prev = nullptr;
  size_t w = 0;
  for (int i = 0; i < lines; ++i) {
    std::string text;
    while (text.size() < fill) text += std::string(kWords[w++ % 12]) + " ";
    // Full: one more character in front pushes the last word down.
    if (fill >= 79) text.resize(78), text += 'z';
    if (i % 5 == 4) text.back() = '\n';
    auto* line = new TextLine{text, 0, prev, nullptr};
    (prev ? prev->next : head) = line;
    prev = line;
  }
  return head;
}

size_t text_bytes(const TextLine* line) {
  size_t n = 0;
  for (; line; line = line->next) n += line->text.size();
  return n;
}

struct Terminal {
  Terminal() {
    SetTermIO(&io);
    TTopen();
    TTSetUtf8(false);
    InitVars();
    maxx = 80;
    maxy = 24;
    switch_vars.right_margin = 80;
    switch_vars.StatBar = 1;
    WndOpen(0, 0, 79, 23, WND_NOFRAME, 0, 7);
  }
  ~Terminal() {
    WCloseAll();
    TTclose();
    SetTermIO(nullptr);
  }
  FakeTermIO io;
};

// The editor state as editmsg sets it up, without the key loop.
void start_editor(MessageRecord& msg) {
  ed.x = ed.y = ed.currline = 1;
  ed.edminy = 5;
  ed.ed_miny = 1;
  ed.ed_maxy = maxy - 7;
  ed.messg = &msg;
  ed.current = ed.msgtop = msg.text;
  SetLineBuf();
  RedrawPage(ed.msgtop, 1);
}

// What the key loop does for one typed key.
void key(int code) {
  dispatch_key(code);
  UpdateXY();
  GotoXY(ed.x, ed.y);
}

size_t changed_cells(const std::vector<Cell>& cells) {
  size_t n = 0;
  for (size_t i = 0; i < cells.size(); ++i) n += cells[i] != scrnbuf[i];
  return n;
}

void BM_TypeAtStartOf2000Lines(benchmark::State& state) {
  Terminal term;
  MessageRecord msg;
  // Lines of 68 to 75 characters take the key without reflow; full lines
  // of 79 pass the last word of every line of the paragraph down.
  msg.text = make_text(2000, size_t(state.range(0)));
  start_editor(msg);
  size_t sent = 0, floor = 0, keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Cell> cells = scrnbuf;
    term.io.output.clear();
    state.ResumeTiming();
    key('x');
    state.PauseTiming();
    sent += term.io.output.size();
    floor += changed_cells(cells);
    ++keys;
    key(0x5300);  // Del takes the character away again
    GotoXY(1, 1);
    ed.x = 1;
    state.ResumeTiming();
  }
  state.counters["bytes_per_key"] = double(sent) / double(keys);
  state.counters["floor_per_key"] = double(floor) / double(keys);
  state.counters["ratio"] = double(sent) / double(floor);
  ed.messg = nullptr;
  ed.current = ed.msgtop = nullptr;
}
BENCHMARK(BM_TypeAtStartOf2000Lines)->Arg(68)->Arg(79);

// The screen copy of the text area as drawing the page afresh leaves it.
std::vector<Cell> fresh_page() {
  const std::vector<Cell> now = scrnbuf;
  TTScolor(7);
  TTClear(0, ed.edminy + ed.ed_miny, maxx - 1, ed.edminy + ed.ed_maxy);
  TextLine* first = ed.current;
  for (int row = ed.y; row > ed.ed_miny && first->prev; --row) first = first->prev;
  RedrawPage(first, ed.ed_miny);
  std::vector<Cell> fresh = scrnbuf;
  std::copy(now.begin(), now.end(), scrnbuf.begin());
  return fresh;
}

// Enter on the fifth text row, at the start of its line (arg 1: a blank
// line put in) or in the middle of it (arg 30: the line split in two), then
// Backspace at the start of the line below, which joins the two again.
void BM_EnterAndBackspaceJoin(benchmark::State& state) {
  Terminal term;
  MessageRecord msg;
  msg.text = make_text(200);
  start_editor(msg);
  const int column = int(state.range(0));
  for (int i = 0; i < 4; ++i) key(0x5000);  // Down to the fifth row
  TTFlush();
  size_t enter = 0, join = 0, keys = 0;
  bool same = true;
  for (auto _ : state) {
    state.PauseTiming();
    ed.x = column;
    GotoXY(ed.x, ed.y);
    TTFlush();
    term.io.output.clear();
    state.ResumeTiming();
    key(0x0D);
    TTFlush();
    state.PauseTiming();
    enter += term.io.output.size();
    same = same && fresh_page() == scrnbuf;
    term.io.output.clear();
    state.ResumeTiming();
    key(0x08);
    TTFlush();
    state.PauseTiming();
    join += term.io.output.size();
    same = same && fresh_page() == scrnbuf;
    ++keys;
    state.ResumeTiming();
  }
  state.counters["enter_bytes"] = double(enter) / double(keys);
  state.counters["join_bytes"] = double(join) / double(keys);
  state.counters["same_copy"] = same ? 1 : 0;
  ed.messg = nullptr;
  ed.current = ed.msgtop = nullptr;
}
BENCHMARK(BM_EnterAndBackspaceJoin)->Arg(1)->Arg(30);

// A 70 KB message: the editor opened on it and left with Alt-S, then its
// lines written to a file.
void BM_OpenAndSave70KB(benchmark::State& state) {
  Terminal term;
  const std::string path = "/tmp/tumek-bench-editor-" + std::to_string(getpid());
  MessageRecord msg;
  msg.text = make_text(1000);
  const size_t size = text_bytes(msg.text);
  for (auto _ : state) {
    term.io.input = "\x1bs";
    editmsg(msg, 0);
    std::string out;
    out.reserve(size);
    for (const TextLine* l = msg.text; l; l = l->next) out += l->text;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) state.SkipWithError("write");
    ::close(fd);
    term.io.output.clear();
  }
  state.counters["bytes"] = double(size);
  ::unlink(path.c_str());
}
BENCHMARK(BM_OpenAndSave70KB);

// The floor of the above: the same bytes written to a file once.
void BM_WriteFileOnce70KB(benchmark::State& state) {
  const std::string path = "/tmp/tumek-bench-editor-w-" + std::to_string(getpid());
  MessageRecord msg;
  msg.text = make_text(1000);
  std::string out;
  for (const TextLine* l = msg.text; l; l = l->next) out += l->text;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) state.SkipWithError("write");
    ::close(fd);
  }
  state.counters["bytes"] = double(out.size());
  ::unlink(path.c_str());
}
BENCHMARK(BM_WriteFileOnce70KB);

}  // namespace
}  // namespace tumek

BENCHMARK_MAIN();
