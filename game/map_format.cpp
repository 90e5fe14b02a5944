// Number lines by the number-to-text rule and the map file format over them:
// the writer, and the reader that checks every count before it takes a record.
#include "game/map_format.h"

#include <cmath>

#include "runtime/values/rt_string.h"

namespace {

constexpr int kCellLines = kMapColumns * kMapRows * kCellLayers;
// The largest number ten significant digits write that still reads back finite.
constexpr double kLargestTenDigitNumber = 1.797693134e308;

void AppendRecords(std::string& text, const std::vector<MapRecordData>& records, size_t valuesEach) {
  AppendNumberLine(text, static_cast<double>(records.size()));
  for (const MapRecordData& record : records) {
    AppendNumberLine(text, record.number);
    AppendNumberLine(text, record.x);
    AppendNumberLine(text, record.y);
    for (size_t k = 0; k < valuesEach; ++k) AppendNumberLine(text, k < record.values.size() ? record.values[k] : 0);
  }
}

// The count line at *next and the records after it; *next moves past them.
bool TakeRecords(const std::vector<double>& numbers, size_t valuesEach, const char* kind, size_t* next,
                 std::vector<MapRecordData>* records, std::string* fault) {
  if (*next >= numbers.size()) {
    *fault = std::string("no ") + kind + " count";
    return false;
  }
  const double count = numbers[(*next)++];
  const size_t linesEach = 3 + valuesEach;
  const size_t left = numbers.size() - *next;
  if (!IsWholeIn(count, 0, kMaxMapRecords) || count * static_cast<double>(linesEach) > static_cast<double>(left)) {
    *fault = std::string("a bad ") + kind + " count";
    return false;
  }
  records->assign(static_cast<size_t>(count), MapRecordData{});
  for (MapRecordData& record : *records) {
    record.number = numbers[(*next)++];
    record.x = numbers[(*next)++];
    record.y = numbers[(*next)++];
    record.values.assign(numbers.begin() + static_cast<long>(*next), numbers.begin() + static_cast<long>(*next + valuesEach));
    *next += valuesEach;
  }
  return true;
}

}  // namespace

// --- number lines ---

void AppendNumberLine(std::string& text, double value) {
  char digits[40];
  int length = FormatNumberText(value, digits);
  // Ten digits round the largest doubles up past the largest double, and the
  // reader would get infinity back; the ten-digit value just below is written.
  if (std::isfinite(value) && std::isinf(StringToDouble(RtString(digits)))) {
    length = FormatNumberText(value < 0 ? -kLargestTenDigitNumber : kLargestTenDigitNumber, digits);
  }
  text.append(digits, static_cast<size_t>(length));
  text += "\r\n";
}

bool IsWholeIn(double value, double low, double high) {
  return value >= low && value <= high && value == std::floor(value);
}

// --- the map format ---

std::string MapDataText(const MapData& map) {
  std::string text;
  text.reserve(static_cast<size_t>(kCellLines + 3) * 4);
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x)
      for (double value : map.cells[y][x]) AppendNumberLine(text, value);
  AppendRecords(text, map.items, 1);
  AppendRecords(text, map.npcs, kFigureValues);
  AppendRecords(text, map.spcs, kFigureValues);
  return text;
}

bool MapDataFromNumbers(const std::vector<double>& numbers, MapData* map, std::string* fault) {
  for (double v : numbers) {
    if (!std::isfinite(v)) {
      *fault = "a value that is no number";
      return false;
    }
  }
  if (numbers.size() < static_cast<size_t>(kCellLines)) {
    *fault = "no item count";
    return false;
  }
  size_t next = 0;
  for (int y = 0; y < kMapRows; ++y)
    for (int x = 0; x < kMapColumns; ++x)
      for (double& value : map->cells[y][x]) value = numbers[next++];
  return TakeRecords(numbers, 1, "item", &next, &map->items, fault) &&
         TakeRecords(numbers, kFigureValues, "NPC", &next, &map->npcs, fault) &&
         TakeRecords(numbers, kFigureValues, "special-tile", &next, &map->spcs, fault);
}

std::vector<double> NumbersOfLines(const std::string& text) {
  std::vector<double> numbers;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    numbers.push_back(StringToDouble(RtString(text.substr(start, length).c_str())));
    start = end + 1;
  }
  return numbers;
}
