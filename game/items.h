// Items on the map and in the inventory: drawing, hover, the chosen actions,
// taking, using and combining.
#pragma once
#include "runtime/values/rt_string.h"

// The map item subObjectAction is processing; a take steps it back.
extern double ItemLoopIndex;

double subObjectAction();
double subTakeItem(double index);
double subUseItem(double index, double inInventory);
double subNeedInInventory(double index, double inInventory);

// The first empty inventory slot, -1 when every slot holds an item.
int FirstFreeInventorySlot();
// Map item index into inventory slot: removed from MapItems, ItemCount one less.
void MoveMapItemToInventory(double index, int slot);
