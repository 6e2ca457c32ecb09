// Bytes sent for a full 80 x 24 screen of mixed colours, against the floor:
// one byte per cell, one colour sequence per colour change and one cursor
// move per row. Also the time to draw such a screen and to decode keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <csignal>

#include "screen/ansi.h"
#include "screen/cp437.h"
#include "screen/events.h"
#include "screen/win.h"
#include "screen/keydecode.h"
#include "screen/term_io.h"

namespace tumek {
namespace {

// A screen like the reader's: a header, text in a few colours with runs of
// quoted lines, highlighted words, and a status bar.
uint8_t AttrAt(int row, int col) {
  if (row < 4) return col < 10 ? 0x1E : 0x1F;
  if (row == 23) return 0x13;
  if (row % 5 == 0) return 0x07;                            // quoted line
  if ((col / 9 + row) % 4 == 0) return 0x0E;              // a highlighted word
  return (row % 3 == 0) ? 0x0A : 0x03;
}

std::vector<std::vector<Cell>> MixedScreen() {
  std::vector<std::vector<Cell>> rows;
  for (int r = 0; r < 24; ++r) {
    std::vector<Cell> row;
    for (int c = 0; c < 80; ++c) row.push_back(MakeCell(char32_t('A' + (r * 7 + c) % 58), uint8_t(AttrAt(r, c))));
    rows.push_back(row);
  }
  return rows;
}

size_t SgrLength(int attr) {
  size_t n = std::string("\x1b[0;3x;4xm").size();
  if (attr & 0x08) n += 2;
  if (attr & 0x80) n += 2;
  return n;
}

size_t MoveLength(int row, int col) {
  char buf[32];
  return size_t(std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1));
}

size_t Floor(const std::vector<std::vector<Cell>>& rows, int start_colour) {
  size_t bytes = 0;
  int colour = start_colour;
  for (size_t r = 0; r < rows.size(); ++r) {
    bytes += MoveLength(int(r), 0);
    for (Cell c : rows[r]) {
      int a = c.attr;
      if (a != colour) bytes += SgrLength(a), colour = a;
      ++bytes;
    }
  }
  return bytes;
}

void BM_FullScreenBytes(benchmark::State& state) {
  FakeTermIO io;
  SetTermIO(&io);
  TTopen();
  TTSetUtf8(true);
  auto rows = MixedScreen();
  size_t sent = 0, floor = 0;
  for (auto _ : state) {
    TTResize(80, 24);  // the terminal cleared: every cell is sent again
    TTFlush();
    io.output.clear();
    floor = Floor(rows, 0x0B);
    for (size_t r = 0; r < rows.size(); ++r) TTWriteStr(rows[r].data(), 80, int(r), 0);
    TTFlush();
    sent = io.output.size();
    benchmark::DoNotOptimize(sent);
  }
  state.counters["bytes"] = double(sent);
  state.counters["floor"] = double(floor);
  state.counters["ratio"] = double(sent) / double(floor);
  TTclose();
  SetTermIO(nullptr);
}
BENCHMARK(BM_FullScreenBytes);

// A reader-like screen of any size: header rows, text of varied length in a
// few colours, a divider and a status bar; drawn again by a relayout.
void DrawReaderLike(void*) {
  const int cols = term.cols, rows = term.rows;
  TTScolor(0x1F);
  TTClear(0, 0, cols - 1, rows - 1);
  TTStrWr("  LinuxNet", 0, 0);
  TTStrWr("Scan   List   Setup  Quit", 0, cols - 28);
  const char* labels[] = {" From : Ann Author, 2:250/1", " To   : All", " Subj : A subject line",
                          " Attr : Loc"};
  for (int r = 1; r <= 4; ++r) TTStrWr(labels[r - 1], r, 0);
  TTScolor(0x1B);
  TTStrWr(std::string(size_t(cols), '-'), 5, 0);
  for (int r = 6; r < rows - 1; ++r) {
    TTScolor(r % 5 == 0 ? 0x1E : 0x17);
    std::string line = (r % 5 == 0 ? " AA> " : "") + std::string("Line ") + std::to_string(r) +
                       " of the message, with words \u2500 and more words on it";
    while (TextWidth(line) + 40 < cols && r % 3 != 0) line += " and so on";
    TTStrWr(line, r, 0);
  }
  TTScolor(0x30);
  TTStrWr(std::string(size_t(cols), ' '), rows - 1, 0);
  TTStrWr(" Tumek/UNX v4.00 | 1 of 1 |", rows - 1, 0);
}

size_t ShownBytes() {
  std::string glyphs;
  for (const Cell& c : scrnbuf)
    if (!c.tail()) AppendCellGlyph(glyphs, c, true);
  return glyphs.size();
}

int relayouts = 0;
void CountingRedraw(void* context) {
  ++relayouts;
  DrawReaderLike(context);
}

// Bytes sent for the redraw after a resize to 200 x 60, against the bytes
// of the cells shown; and how many redraws a burst of 20 SIGWINCH causes.
void BM_ResizeRedraw200x60(benchmark::State& state) {
  FakeTermIO io;
  SetTermIO(&io);
  TTopen();
  TTSetUtf8(true);
  RelayoutScope scope(CountingRedraw);
  DrawReaderLike(nullptr);
  size_t sent = 0, shown = 0;
  int writes = 0;
  for (auto _ : state) {
    WRelayout(80, 24);
    TTFlush();
    io.output.clear();
    io.writes = 0;
    WRelayout(200, 60);
    TTFlush();
    sent = io.output.size();
    writes = io.writes;
    shown = ShownBytes();
  }
  state.counters["bytes"] = double(sent);
  state.counters["cell_bytes"] = double(shown);
  state.counters["ratio"] = double(sent) / double(shown);
  state.counters["writes"] = writes;
  // The storm: every signal only notes the resize; the input wait lays out
  // once for all of them.
  io.cols = 120, io.rows = 40;
  relayouts = 0;
  for (int i = 0; i < 20; ++i) raise(SIGWINCH);
  io.input = "x";
  EventRec ev;
  TTGetMsg(&ev);
  state.counters["redraws_for_20_signals"] = relayouts;
  WCloseAll();
  TTclose();
  SetTermIO(nullptr);
}
BENCHMARK(BM_ResizeRedraw200x60)->Unit(benchmark::kMillisecond);

void BM_DecodeKeys(benchmark::State& state) {
  std::string typing;
  for (int i = 0; i < 100; ++i) typing += "Hello, world\r\x1b[A\x1b[1;5C\x1bOP\x1bx";
  for (auto _ : state) {
    KeyDecoder d;
    std::vector<int> keys;
    for (char c : typing) d.Add(uint8_t(c), keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(typing.size()));
}
BENCHMARK(BM_DecodeKeys);

// 1 MB of text lines through the decoder: typed as it is (arg 0) and as a
// bracketed paste (arg 1), which must cost no more.
void BM_DecodePaste1MB(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += "A line of pasted text, as long as a line of mail usually is.\r\n";
  const std::string bytes = state.range(0) ? "\x1b[200~" + text + "\x1b[201~" : text;
  for (auto _ : state) {
    KeyDecoder d;
    d.SetUtf8(true);
    std::vector<int> keys;
    keys.reserve(bytes.size());
    for (char c : bytes) d.Add(uint8_t(c), keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodePaste1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tumek

BENCHMARK_MAIN();
