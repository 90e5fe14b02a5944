// Buying a map item that is for sale: the question, the payment and the move
// into the first free inventory slot.
#include "game/shop.h"

#include "game/globals.h"
#include "game/items.h"
#include "game/message_box.h"
#include "game/npc_scripts.h"
#include "runtime/values/commands.h"

double subShop(double index) {
  if (subAskYesNo("Gegenstand kaufen ?", 292, 208) == 1) {
    MapItem& item = MapItems(TruncToInt(index));
    const double price = ItemAtt(TruncToInt(item.itemNo)).price;
    if (Gems < price) {
      AnswerText("Du hast nicht genug Gems");
      MessageFileNo = 0;
    } else {
      Gems -= price;
      // paid for: with a full inventory it stays on the map, free to take
      item.value = 0;
      int slot = FirstFreeInventorySlot();
      if (slot != -1) MoveMapItemToInventory(index, slot);
    }
  }
  ShopItem = -1;
  return 0;
}
