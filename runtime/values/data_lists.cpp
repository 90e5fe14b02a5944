// Sequential reading of inline data lists, with the conversions between
// numbers and text that the readers apply; the fatal out-of-data path.
#include "runtime/values/data_lists.h"

#include "runtime/values/error_state.h"
#include "runtime/values/number_convert.h"

DataCursor* currentDataList = nullptr;

namespace {

// The item to read, or null after the fatal path returned (only a test seam
// lets it return); out stays untouched then.
const DataItem* NextItem() {
  DataCursor* list = currentDataList;
  if (!list || list->index < 0 || list->index >= list->count || !list->items) {
    FatalError(kErrorOutOfData);
    return nullptr;
  }
  return &list->items[list->index++];
}

}  // namespace

void RestoreData(DataCursor* list) {
  if (list) list->index = 0;
  currentDataList = list;
}

void ReadDataNumber(double& out) {
  const DataItem* item = NextItem();
  if (!item) return;
  out = item->text ? TextToDouble(item->text) : item->number;
}

void ReadDataInt(int& out) {
  const DataItem* item = NextItem();
  if (!item) return;
  out = item->text ? TextToInt(item->text) : TruncToInt(item->number);
}

void ReadDataString(RtString& out) {
  const DataItem* item = NextItem();
  if (!item) return;
  if (item->text) {
    out = item->text;
  } else {
    out = RtString(item->number);
  }
}
