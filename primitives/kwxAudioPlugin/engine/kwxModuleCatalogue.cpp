/*
 * Hands out a fixed table of module categories as newly allocated objects and keeps the
 * process-wide automation switch in one atomic flag.
 */
#include "kwxModuleCatalogue.h"

#include <atomic>

namespace {
std::atomic<bool> g_bAutomationEnabled{true};
}

void kwxAppendModuleCategories(std::vector<MODULE_CORE_CATEGORY*>& categories)
{
    struct Row {
        std::int32_t id;
        const char* name;
        std::int32_t order;
    };
    static const Row rows[] = {
        {KWX_CATEGORY_STOMP_BOXES, "Stomp boxes", 11}, {KWX_CATEGORY_AMPS, "Amps", 14},
        {KWX_CATEGORY_PREAMPS, "Preamps", 8},          {KWX_CATEGORY_POWERAMPS, "Poweramps", 9},
        {KWX_CATEGORY_SPEAKERS, "Speakers", 10},       {KWX_CATEGORY_EFFECTS, "Effects", 12},
        {KWX_CATEGORY_TOOLS, "Tools", 13},
    };
    // Every call allocates new objects and appends them behind whatever the vector already holds,
    // so a second call on the same vector leaves duplicates.
    for (const Row& row : rows)
        categories.push_back(new MODULE_CORE_CATEGORY{row.id, wxString(row.name), row.order});
}

bool isAutomationEnabled()
{
    return g_bAutomationEnabled.load(std::memory_order_relaxed);
}

void setAutomationEnabled(bool bOn)
{
    g_bAutomationEnabled.store(bOn, std::memory_order_relaxed);
}
