#pragma once
// The program's own texts. Message boxes show them with the error icon, captioned APP_CAPTION.

constexpr const char* APP_CAPTION = "Pelkora";

constexpr const char* TEXT_IPL_MISSING =
    "IPL ROMが見つかりません。\nこのEXEと同じフォルダにROMファイルを配置して起動してください。";
constexpr const char* TEXT_CGROM_MISSING =
    "FONT ROM（CGROM.DATかCGROM.TMPのいずれか）が見つかりません。\n"
    "このEXEと同じフォルダにROMファイルを配置して起動してください。";
constexpr const char* TEXT_CORE_FAILED =
    "エミュレーションコアの作成に失敗しました。\nメモリが足りない可能性があります。";
constexpr const char* TEXT_SOUND_FAILED =
    "DirectSoundの初期化に失敗しました。\nこのアプリケーションにはDirectSoundが動作するサウンドカードが必要です。";
constexpr const char* TEXT_VIDEO_FAILED =
    "Direct3Dの初期化に失敗しました。\nこのアプリケーションにはDirect3D11が動作するビデオカードが必要です。";
// Followed by the SERIAL_PORT setting's value on a line of its own.
constexpr const char* TEXT_SERIAL_FAILED = "RS-232Cポートを開けませんでした。RS-232Cには何も接続されません。\n";
