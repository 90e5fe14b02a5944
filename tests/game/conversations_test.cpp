// Conversation files as the reader takes them apart, the conversation that has
// no choices, and the fitting of text blocks into the screen that the
// conversations share with the message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/conversations.h"
#include "game/globals.h"
#include "game/message_box.h"
#include "runtime/screen/commands.h"
#include "tests/files/file_test_support.h"
#include "tests/screen/gl_test_screen.h"

namespace {

using Lines = std::vector<std::string>;

// The built-in font (8 pixels wide) as font 0 with the game font's height of 16
// rows, a scratch game folder as StartDir.
class ConversationTest : public gltest::GlScreenTest {
 protected:
  // Returning early here does not by itself stop googletest from running the test body, so each
  // test checks screen again before it draws on fonts or files.
  void SetUp() override {
    GlScreenTest::SetUp();
    if (!screen) return;
    screen->LoadDefaultFont(0);
    SetCurrentFont(0);
    // Only the width is taken from the font. The height it reports is dropped, and FontHeight is
    // set by hand below.
    double height = 0;
    GetFontSize(&FontWidth, &height);
    // The expected cuts further down rest on this width: 640 pixels / 8 = 80 characters.
    ASSERT_EQ(FontWidth, 8);
    FontHeight = 16;
    folder.MakeDir("Communication");
    StartDir = (folder.path() + "/").c_str();
  }
  // These are globals, and tests here change FontHeight (the last one leaves it at 1000), so they
  // are reset after each test.
  void TearDown() override { FontHeight = FontWidth = 0; }

  static Lines Choices(const ConversationText& text) {
    Lines lines;
    for (int i = 0; i < text.choiceCount; ++i) lines.push_back(text.choices(i).c_str());
    return lines;
  }
  // Sized by choiceCount, so a choice whose block is missing from the file still shows up as an
  // empty entry, as in C5.txt.
  static std::vector<Lines> Blocks(const ConversationText& text) {
    std::vector<Lines> blocks(text.choiceCount);
    for (int i = 0; i < text.choiceCount; ++i)
      for (int j = 0; j < text.answerLines(i); ++j) blocks[i].push_back(text.answers(i, j).c_str());
    return blocks;
  }

  filetest::ScratchFolder folder;
};

// Numbers start at 0, so an entry's text names its own index: "choice 29" belongs at choices(29).
std::string Repeat(const std::string& line, int n, bool numbered) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line + (numbered ? std::to_string(i) : "") + "\n";
  return text;
}

TEST_F(ConversationTest, ParserTable) {
  if (!screen) return;
  const std::string longLine(100, 'x');
  struct Case {
    const char* what;
    const char* file;  // null: no file at all
    std::string content;
    Lines choices;
    std::vector<Lines> blocks;
  } const cases[] = {
      {"three choices, three blocks", "C1.txt", "Wer?\nWas?\nTsch\xFC\x73s.\n\na1\na2\n.\nb1\n.\nc1\nc2\nc3\n.\n",
       {"Wer?", "Was?", "Tsch\xFC\x73s."}, {{"a1", "a2"}, {"b1"}, {"c1", "c2", "c3"}}},
      {"a block that is only the dot", "C2.txt", "A\nB\n\n.\nb1\n.\n", {"A", "B"}, {{}, {"b1"}}},
      {"CR LF line ends", "C3.txt", "A\r\nB\r\n\r\na\r\n.\r\nb\r\n.\r\n", {"A", "B"}, {{"a"}, {"b"}}},
      {"no final dot: the last block ends with the file", "C4.txt", "A\nB\n\na1\n.\nb1\nb2", {"A", "B"},
       {{"a1"}, {"b1", "b2"}}},
      {"the file ends within the blocks", "C5.txt", "A\nB\nC\n\na1\n.\n", {"A", "B", "C"}, {{"a1"}, {}, {}}},
      {"the file ends within the choices", "C6.txt", "A\nB", {"A", "B"}, {{}, {}}},
      {"no choices", "C7.txt", "\nx\n.\n", {}, {}},
      {"an empty file", "C8.txt", "", {}, {}},
      {"a missing file", nullptr, "", {}, {}},
      {"lines cut to the screen's 80 characters", "C9.txt", longLine + "\n\n" + longLine + "\n.\n",
       {std::string(80, 'x')}, {{std::string(80, 'x')}}},
  };
  // Each row has its own file name and a fresh text, so nothing read for one row can satisfy the
  // next. C99.txt is never written, which makes it the missing file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file) folder.Write(std::string("Communication/") + c.file, c.content);
    ConversationText text;
    ReadConversation(c.file ? c.file : "C99.txt", text);
    EXPECT_EQ(Choices(text), c.choices);
    EXPECT_EQ(Blocks(text), c.blocks);
    // Must hold with no choices too: entry 0 is then the empty one.
    EXPECT_EQ(text.choices(text.choiceCount), "") << "the empty line that ended the choices";
  }
}

TEST_F(ConversationTest, ChoicesAndAnswerLinesBeyondTheScreenAreLeftOut) {
  if (!screen) return;
  // 35 choices, each answered by its number; the last block has 40 lines
  std::string content = Repeat("choice ", 35, true) + "\n";
  // Blocks 0 to 33 have one line each; the 40-line block belongs to choice 34, which is itself
  // dropped. Answer 29 below shows that the surplus choices do not shift the blocks.
  for (int i = 0; i < 34; ++i) content += "answer " + std::to_string(i) + "\n.\n";
  content += Repeat("line ", 40, true) + ".\n";
  folder.Write("Communication/C1.txt", content);
  ConversationText text;
  ReadConversation("C1.txt", text);
  // 30 rows of 16 pixels fill the screen's 480: the 30th choice is the farewell
  ASSERT_EQ(text.choiceCount, 30);
  EXPECT_EQ(text.choices(29), "choice 29");
  EXPECT_EQ(text.answerLines(29), 1);
  EXPECT_EQ(text.answers(29, 0), "answer 29");

  // Here the 40-line block belongs to a choice that is kept, so the limit on answer lines shows.
  // Reading into the same text also checks that the 30 earlier choices give way to 2.
  content = Repeat("choice ", 2, true) + "\n" + "one\n.\n" + Repeat("line ", 40, true) + ".\n";
  folder.Write("Communication/C2.txt", content);
  ReadConversation("C2.txt", text);
  ASSERT_EQ(text.choiceCount, 2);
  EXPECT_EQ(text.answerLines(1), 30);
  EXPECT_EQ(text.answers(1, 29), "line 29");
}

TEST_F(ConversationTest, ConversationWithoutChoicesEndsAtOnce) {
  if (!screen) return;
  folder.Write("Communication/C16.txt", "\n");
  // No file is written for 15, while 16 holds just an empty line; both must end the same way.
  for (const char* number : {"15", "16"}) {
    ConversationNo = 15;
    HoverText = "Wache";
    // The call rewrites its argument: "15" comes back as "C15.txt".
    RtString numberText = number;
    EXPECT_EQ(subConversation(numberText), 0);
    EXPECT_EQ(std::string(numberText.c_str()), std::string("C") + number + ".txt");
    EXPECT_EQ(ConversationNo, 0);
    EXPECT_EQ(HoverText, "");
  }
}

TEST_F(ConversationTest, ChoiceRowsStepBy16PixelsAndStayWithinTheList) {
  if (!screen) return;
  struct Case {
    double fontHeight, mouseY;
    int row;
  } const cases[] = {
      // three rows from y 100
      {16, 99, -1},  {16, 100, 0}, {16, 116, 0}, {16, 117, 1}, {16, 148, 2}, {16, 149, -1},
      // 24 pixels high: the list ends at 172, but the rows keep their 16 pixels
      {24, 133, 2},  {24, 150, 2}, {24, 172, 2}, {24, 173, -1},
  };
  // A boundary pixel belongs to the row above it: 116 is still row 0, 117 is row 1. At height 24,
  // y 150 lies 50 pixels down, past three 16-pixel rows, yet gives the last row, 2.
  for (const Case& c : cases) {
    FontHeight = c.fontHeight;
    EXPECT_EQ(ChoiceUnderPointer(c.mouseY, 100, 3), c.row) << c.fontHeight << " " << c.mouseY;
  }
  // An empty list has no row even at its top pixel, where three rows would give row 0.
  EXPECT_EQ(ChoiceUnderPointer(100, 100, 0), -1);
}

TEST_F(ConversationTest, TextBlocksFitTheScreen) {
  if (!screen) return;
  // the message box: 16-pixel rows centred on y 223 may start no higher than y 0
  EXPECT_EQ(LinesThatFit(223, 16), 27);
  // 30 rows of 16 are 480 pixels, half of which is exactly the 240 above the centre.
  EXPECT_EQ(LinesThatFit(240, 16), 30);
  FontHeight = 24;
  // The font's 24 pixels count here, not the 16 passed: 18 rows reach 216 above the centre, 19
  // would need 228.
  EXPECT_EQ(LinesThatFit(223, 16), 18);
  EXPECT_EQ(LinesThatFit(240, 24), 20);
  FontHeight = 1000;
  EXPECT_EQ(LinesThatFit(240, 16), 1) << "one line is always shown";
  struct Case {
    double centreX;
    int length, kept;
  } const cases[] = {{319, 100, 79}, {320, 100, 80}, {320, 80, 80}, {100, 100, 25}, {0, 5, 0}, {700, 5, 0}};
  // The room is twice the distance from the centre to the left edge: 319 gives 638 / 8 = 79 whole
  // characters, 100 gives 25. A centre at 0 or beyond the right edge leaves none.
  for (const Case& c : cases) {
    RtString line = std::string(c.length, 'M').c_str();
    FitLineToWidth(line, c.centreX);
    EXPECT_EQ(line.length, static_cast<uint32_t>(c.kept)) << c.centreX << " " << c.length;
  }
}

}  // namespace
