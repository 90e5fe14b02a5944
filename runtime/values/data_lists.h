// Inline data lists: constant value lists the compiled program embeds, read one
// item after the other into variables. Reading past the end, or before any
// list was chosen, ends the program with error 20 ("out of data").
#pragma once
#include <cstdint>

#include "runtime/values/rt_string.h"

struct DataItem {
  double number;
  const char* text;  // null: the item is the number
};

// Owned by the compiled program; the runtime moves only index.
struct DataCursor {
  const DataItem* items;
  int32_t count;
  int32_t index;  // next item to read
};

// Null until the first RestoreData.
extern DataCursor* currentDataList;

void RestoreData(DataCursor* list);
void ReadDataNumber(double& out);
void ReadDataInt(int& out);
void ReadDataString(RtString& out);
