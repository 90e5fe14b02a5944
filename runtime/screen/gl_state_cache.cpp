// The cache's one instance: every slot unknown until the first switch or reset.
#include "runtime/screen/gl_state_cache.h"

GlStateCache glStateCache;
