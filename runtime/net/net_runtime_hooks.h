// The network's part of the runtime's start-up and shutdown.
#pragma once

// Fills the network's start-up and shutdown hooks; called once before start-up.
void InstallNetworkHooks();
