// The SUB table call by name searches: each row a SUB of the game and its name.
#include "game/sub_table.h"

#include "game/game_startup.h"
#include "game/items.h"
#include "game/npc_scripts.h"
#include "game/shared_subs.h"
#include "game/spot_scripts.h"

const SubNameEntry SubTable[] = {
    {sub15, "sub15"},
    {sub16, "sub16"},
    {sub17, "sub17"},
    {sub18, "sub18"},
    {sub19, "sub19"},
    {subINI, "subINI"},
    {subReadMouse, "subReadMouse"},
    {subSpc0, "subSpc0"},
    {subSpc1, "subSpc1"},
    {subSpcTemplate, "subSpcTemplate"},
    {subTemplate, "subTemplate"},
    {nullptr, nullptr},
};
