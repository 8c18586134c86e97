#pragma once
// The program's own texts. Message boxes show them with the error icon, captioned APP_CAPTION.

constexpr const char* APP_CAPTION = "Pelkora";

// Followed by the list of files looked for.
constexpr const char* TEXT_IPL_MISSING =
    "IPL ROMが見つかりません。\nプログラムと同じフォルダにROMファイルを配置して起動してください。\n探したファイル:";
// After the list, when the program starts on its own open boot ROM instead.
constexpr const char* TEXT_OPEN_IPL_INSTEAD = "内蔵のオープンブートROMで起動します。";
constexpr const char* TEXT_CGROM_MISSING =
    "FONT ROM（CGROM.DATかCGROM.TMPのいずれか）が見つかりません。\n"
    "プログラムと同じフォルダにROMファイルを配置して起動してください。\n探したファイル:";
constexpr const char* TEXT_CORE_FAILED =
    "エミュレーションコアの作成に失敗しました。\nメモリが足りない可能性があります。";
constexpr const char* TEXT_SOUND_FAILED =
    "SDLのオーディオ出力の初期化に失敗しました。\nこのプログラムには音声を出力できるオーディオデバイスが必要です。";
constexpr const char* TEXT_VIDEO_FAILED =
    "OpenGLの初期化に失敗しました。\nこのプログラムにはOpenGL 2.0以上が動作するビデオカードが必要です。";
// Followed by the image's path.
constexpr const char* TEXT_IMAGE_REFUSED = "ディスクイメージを読み込めませんでした。";
constexpr const char* TEXT_WRITE_BACK_FAILED =
    "変更されたディスクイメージを書き戻せませんでした（元のファイルはそのままです）。";
constexpr const char* TEXT_IMAGE_IN_USE =
    "ディスクイメージは他のプログラムが使用中のため、書き込み禁止で挿入しました。";
constexpr const char* TEXT_DISK_SAVE_DIALOG_TITLE = "変更されたディスクイメージの保存先";
constexpr const char* TEXT_HDD_REFUSED = "ハードディスクイメージを接続できませんでした。";
constexpr const char* TEXT_SCREENSHOT_FAILED = "スクリーンショットを保存できませんでした。";
// Followed by the file and the reason.
constexpr const char* TEXT_SETTINGS_UNREADABLE =
    "設定ファイルを読み込めないため、既定の設定で動作します。\nこのファイルは変更せず、今回の設定は保存しません。";

constexpr const char* TEXT_DISK_DIALOG_TITLE = "ディスクイメージの選択";
constexpr const char* TEXT_DISK_DIALOG_FILTER = "Disk Images (*.xdf *.img *.hdm *.dup *.2hd *.dim *.d88 *.88d)";
constexpr const char* TEXT_DISK_CHOICE_TITLE = "ディスクの選択";
constexpr const char* TEXT_DISK_CHOICE_LABEL = "このイメージには複数のディスクがあります。入れるディスク:";
// Followed by the SERIAL_PORT setting's value on a line of its own, then the reason on another.
constexpr const char* TEXT_SERIAL_FAILED = "RS-232Cポートを開けませんでした。RS-232Cには何も接続されません。\n";
