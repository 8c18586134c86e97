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
// After the list, when the program starts with its own font ROM instead.
constexpr const char* TEXT_BUILT_IN_CGROM_INSTEAD = "内蔵のフォントROMで起動します。";
constexpr const char* TEXT_CORE_FAILED =
    "エミュレーションコアの作成に失敗しました。\nメモリが足りない可能性があります。";
// In the status bar while no audio output could be opened.
constexpr const char* TEXT_NO_SOUND = "サウンドデバイスなし: 無音で動作中";
constexpr const char* TEXT_VIDEO_FAILED =
    "OpenGLの初期化に失敗しました。\nこのプログラムにはOpenGL 2.0以上が動作するビデオカードが必要です。";
// Followed by the image's path and then the reason, one of those below or the file's own.
constexpr const char* TEXT_IMAGE_REFUSED = "ディスクイメージを読み込めませんでした。";
constexpr const char* TEXT_IMAGE_NOT_NAMED = "フロッピーイメージの名前（.xdf .hdm .dup .img .2hd .dim .d88 .88d）ではありません。";
constexpr const char* TEXT_IMAGE_MISSING = "ファイルが見つかりません。";
constexpr const char* TEXT_IMAGE_EMPTY = "ファイルが空です。";
constexpr const char* TEXT_IMAGE_WRONG_SIZE = "1261568バイトの2HDイメージではありません。";
constexpr const char* TEXT_IMAGE_BAD_HEADER = "DIMイメージのヘッダが壊れています。";
constexpr const char* TEXT_IMAGE_TRUNCATED = "DIMイメージがヘッダの示す最後のトラックより前で終わっています。";
constexpr const char* TEXT_IMAGE_NO_MEMORY = "メモリが足りません。";
constexpr const char* TEXT_IMAGE_UNREADABLE = "ドライブが読めるディスクイメージではありません。";
constexpr const char* TEXT_WRITE_BACK_FAILED =
    "変更されたディスクイメージを書き戻せませんでした（元のファイルはそのままです）。";
// Followed, for each hard disk that did not attach or went read-only, by its unit and path and
// why: the rest of the line, or the next line.
constexpr const char* TEXT_SASI_NOT_ATTACHED = "次のSASI HDDイメージを接続できませんでした。";
constexpr const char* TEXT_IMAGE_IN_USE =
    "ディスクイメージは他のプログラムが使用中のため、書き込み禁止で挿入しました。";
constexpr const char* TEXT_DISK_SAVE_DIALOG_TITLE = "変更されたディスクイメージの保存先";
constexpr const char* TEXT_NEW_FLOPPY_FAILED = "新しいフロッピーイメージを保存できませんでした。";
constexpr const char* TEXT_SCREENSHOT_FAILED = "スクリーンショットを保存できませんでした。";
// Followed by the file and the reason.
constexpr const char* TEXT_SETTINGS_UNREADABLE =
    "設定ファイルを読み込めないため、既定の設定で動作します。\nこのファイルは変更せず、今回の設定は保存しません。";

// On-screen messages; those before a tab are followed by the slot or the file's name.
constexpr const char* TEXT_MESSAGE_STATE_SAVED = "ステートを保存しました　スロット";
constexpr const char* TEXT_MESSAGE_STATE_LOADED = "ステートを読み込みました　スロット";
constexpr const char* TEXT_MESSAGE_STATE_SAVED_FILE = "ステートを保存しました:";
constexpr const char* TEXT_MESSAGE_STATE_LOADED_FILE = "ステートを読み込みました:";
constexpr const char* TEXT_MESSAGE_LOAD_UNDONE = "ステート読み込み前に戻しました";
// After a state slot's name in the menu while it holds no state.
constexpr const char* TEXT_SLOT_EMPTY_LABEL = "（空き）";
constexpr const char* TEXT_RECORDING_DIALOG_TITLE = "入力記録ファイルの選択";
// Followed by the file and the reason.
constexpr const char* TEXT_RECORDING_REFUSED = "入力記録ファイルを使えません。";
constexpr const char* TEXT_MESSAGE_RECORDING_STARTED = "入力の記録を開始しました:";
constexpr const char* TEXT_MESSAGE_RECORDING_SAVED = "入力の記録を保存しました:";
constexpr const char* TEXT_MESSAGE_REPLAY_STARTED = "入力の再生を開始しました:";
constexpr const char* TEXT_MESSAGE_REPLAY_DONE = "入力の再生が終わりました";
constexpr const char* TEXT_MESSAGE_REPLAY_DISK_CHANGED = "ディスクが入れ替わったので入力の再生を止めました";
constexpr const char* TEXT_MESSAGE_SCREENSHOT = "スクリーンショットを保存しました:";
constexpr const char* TEXT_MESSAGE_PAUSED = "一時停止中（Ctrl+Shift+Pで再開）";
constexpr const char* TEXT_MESSAGE_RESUMED = "再開しました";
constexpr const char* TEXT_MESSAGE_FAST = "ノーウェイト実行中";
constexpr const char* TEXT_MESSAGE_NORMAL_SPEED = "通常の速度に戻りました";
constexpr const char* TEXT_MESSAGE_SLOW = "スロー実行中（0.5倍）";
constexpr const char* TEXT_STATUS_REWINDING = "巻き戻し中";
constexpr const char* TEXT_MESSAGE_MOUSE_ON = "マウス使用中（Shift+Escかマウスの中ボタンで解除）";
constexpr const char* TEXT_MESSAGE_MOUSE_OFF = "マウスを解除しました";
constexpr const char* TEXT_MESSAGE_CONTROLLER_ADDED = "コントローラーが接続されました:";
constexpr const char* TEXT_MESSAGE_CONTROLLER_REMOVED = "コントローラーが外されました:";

constexpr const char* TEXT_DISK_DIALOG_TITLE = "ディスクイメージの選択";
constexpr const char* TEXT_DISK_DIALOG_FILTER = "Disk Images (*.xdf *.img *.hdm *.dup *.2hd *.dim *.d88 *.88d)";
constexpr const char* TEXT_DISK_CHOICE_TITLE = "ディスクの選択";
constexpr const char* TEXT_DISK_CHOICE_LABEL = "このイメージには複数のディスクがあります。入れるディスク:";
// Followed by the SERIAL_PORT setting's value on a line of its own, then the reason on another.
constexpr const char* TEXT_SERIAL_FAILED = "RS-232Cポートを開けませんでした。RS-232Cには何も接続されません。\n";
// Followed by the reason.
constexpr const char* TEXT_GDB_FAILED = "GDBスタブを開けませんでした。デバッガーなしで実行します。\n";
