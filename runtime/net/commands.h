// The dialect's network commands: sockets by slot number with IPv4 addresses as
// integers in host order (first number of the dotted form in the high byte),
// the HTTP download, and the session commands on the runtime's one session.
// Failures show only in the results (-1, 0, "", "NO_DATA"); SockLastErrorText
// tells the reason. No command sets the runtime error state.
#pragma once
#include <cstdint>

#include "runtime/values/rt_string.h"

// --- sockets ---
int SockInit();
void SockShutdown();
int SockListen(int port);
// The new slot, with the peer's ip stored; -1 leaves ip as it was.
int SockAccept(int listenSlot, int32_t& ip);
int SockConnect(const RtString& host, int port, int timeoutMs);
int SockUdpOpen(int port);
int SockSend(int slot, const RtString& text);
int SockUdpSend(int slot, const RtString& text, int32_t ip, int port);
// n > 0 bytes into text; otherwise text is "" and the result 0 (closed),
// -2 (nothing yet) or -1 (error).
int SockReceive(int slot, RtString& text, int maxLength);
int32_t SockResolveIp(const RtString& host);
RtString SockIpToString(int32_t ip);
int32_t SockPeerIp(int slot);
int SockPeerPort(int slot);
int SockClose(int slot);
// flag 0 non-blocking, else blocking; the socket layer's last error.
int SockSetBlocking(int slot, int flag);
// This machine's addresses separated by "|", the loopback address last.
RtString SockLocalAddressList();
RtString SockLastErrorText();

// --- HTTP download ---
int HttpGetFile(const RtString& host, const RtString& path, int port, const RtString& fileName, int timeoutMs);
// At most maxLength characters of the body; whatever arrived when it fails.
RtString HttpGetText(const RtString& host, const RtString& path, int port, int maxLength, int timeoutMs);

// --- session ---
// Port < 1 means 27910. 1 when hosting.
int NetHostSession(int port);
// 1 when the host answered within 5 s.
int NetJoinSession(const RtString& host, int port);
void NetEndSession();
int NetIsSessionRunning();
void NetAllowJoin(int flag);
// The id the host gave the new player; 0 when none came within 5 s.
uint16_t NetCreatePlayer(const RtString& name);
// Tells the host the player leaves (ids 1..0xFEFF); the local record stays.
void NetRemovePlayer(uint16_t id);
// to 0 = everybody. 1 sent; 0 not sent (texts over 1024 bytes are refused).
int NetSendMessage(uint16_t from, int to, const RtString& text);
// The player's oldest message, "" when none.
RtString NetTakePlayerMessage(uint16_t id);
// Sender of the message taken last.
uint32_t NetLastSender();
uint16_t NetQueryPlayerCount();
// Id of the index-th named player (from 0); 0 when there is none.
uint16_t NetQueryPlayerId(uint16_t index);
RtString NetQueryPlayerName(uint16_t id);
// Id of the player that left most recently (host only), 0 when none.
uint16_t NetPopEvent();

// --- joining the runtime ---
// Fills the network's slots of the hook index (the session made at start-up,
// ended and freed at shutdown, the socket layer's release); the program calls
// it before the runtime starts.
void FillNetHooks();
