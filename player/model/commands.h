// The commands of the main window, by the identifiers its controls and menu
// entries carry, and which of them touch the open media. The window maps
// buttons, menu entries and keys onto these; the command gate and the key
// map speak in them.
#pragma once

#include <cstdint>

namespace player::model {

enum Command : uint32_t {
    kCmdNone = 0,
    kCmdView1 = 1001,
    kCmdView4 = 1002,
    kCmdView9 = 1003,
    kCmdView16 = 1004,
    kCmdBegin = 1005,
    kCmdSlower = 1006,
    kCmdStepBackward = 1007,
    kCmdPlayBackward = 1008,
    kCmdPlay = 1009,
    kCmdStepForward = 1010,
    kCmdFaster = 1011,
    kCmdEnd = 1012,
    kCmdMenu = 1013,
    kCmdMinimize = 1014,
    kCmdArchiveOut = 1016,
    kCmdArchiveIn = 1017,
    kCmdScaleBackward = 1018,
    kCmdScaleForward = 1019,
    kCmdScaleIn = 1020,
    kCmdScaleOut = 1021,
    kCmdSliderSeek = 1025,
    kCmdGo = 1034,
    kCmdClose = 1037,  // the window's close button: quit
    kCmdSnapshot = 1038,
    kCmdEventSeek = 1046,
    kCmdOverlayTitle = 32792,
    kCmdOverlayTime = 32793,
    kCmdOverlayMeta = 32794,
    kCmdExit = 32775,
    kCmdOpenFile = 32777,
    kCmdSearch = 32800,
    kCmdArchive = 32801,
    kCmdContact = 32807,
    kCmdAbout = 32809,
    kCmdAudioOnOff = 32810,
    kCmdFormat = 32819,
    kCmdCloseMedia = 32846,
    kCmdAudioChannel1 = 32881,  // .. 32896: "Channel 1" .. "Channel 16"
    kCmdLoadDrive0 = 20000,     // .. 20015: Load Drive entries
};

inline constexpr uint32_t kCmdAudioChannelLast = kCmdAudioChannel1 + 15;
inline constexpr uint32_t kCmdLoadDriveLast = kCmdLoadDrive0 + 15;

}  // namespace player::model
