<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Pelkora</name>
    <message>
        <source>システム</source>
        <translation>System</translation>
    </message>
    <message>
        <source>リセット</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>インタラプト</source>
        <translation>Interrupt</translation>
    </message>
    <message>
        <source>ステート保存</source>
        <translation>Save state</translation>
    </message>
    <message>
        <source>任意のファイル ...</source>
        <translation>To a file ...</translation>
    </message>
    <message>
        <source>ステート読込</source>
        <translation>Load state</translation>
    </message>
    <message>
        <source>スクリーンショット保存</source>
        <translation>Save screenshot</translation>
    </message>
    <message>
        <source>入力の記録 ...</source>
        <translation>Record input ...</translation>
    </message>
    <message>
        <source>記録の停止</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>入力の再生 ...</source>
        <translation>Replay input ...</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>イメージを開く ...</source>
        <translation>Open image ...</translation>
    </message>
    <message>
        <source>イジェクト</source>
        <translation>Eject</translation>
    </message>
    <message>
        <source>最近使ったイメージ</source>
        <translation>Recent images</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>表示サイズ</source>
        <translation>Window size</translation>
    </message>
    <message>
        <source>1.0倍（横768ドット）</source>
        <translation>1.0x (768 dots wide)</translation>
    </message>
    <message>
        <source>1.5倍（横1152ドット）</source>
        <translation>1.5x (1152 dots wide)</translation>
    </message>
    <message>
        <source>2.0倍（横1536ドット）</source>
        <translation>2.0x (1536 dots wide)</translation>
    </message>
    <message>
        <source>2.5倍（横1920ドット）</source>
        <translation>2.5x (1920 dots wide)</translation>
    </message>
    <message>
        <source>画面のアスペクト比</source>
        <translation>Screen aspect ratio</translation>
    </message>
    <message>
        <source>CRTCを無視して拡大</source>
        <translation>Zoom ignoring the CRTC</translation>
    </message>
    <message>
        <source>描画ピクセル補間</source>
        <translation>Smooth pixels</translation>
    </message>
    <message>
        <source>ハードウェア垂直同期</source>
        <translation>Hardware vertical sync</translation>
    </message>
    <message>
        <source>ステータスバー表示</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>フルスクリーン切替</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>動作</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>CPUクロック</source>
        <translation>CPU clock</translation>
    </message>
    <message>
        <source>10MHz（標準）</source>
        <translation>10 MHz (standard)</translation>
    </message>
    <message>
        <source>16MHz（XVI）</source>
        <translation>16 MHz (XVI)</translation>
    </message>
    <message>
        <source>24MHz（RED ZONE）</source>
        <translation>24 MHz (RED ZONE)</translation>
    </message>
    <message>
        <source>ノーウェイト実行</source>
        <translation>Run without waiting</translation>
    </message>
    <message>
        <source>巻き戻しを使う</source>
        <translation>Use rewind</translation>
    </message>
    <message>
        <source>巻き戻し中</source>
        <translation>Rewinding</translation>
    </message>
    <message>
        <source>一時停止</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>ステップ実行</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>マウス使用</source>
        <translation>Use the mouse</translation>
    </message>
    <message>
        <source>マウスMボタン</source>
        <translation>Middle mouse button</translation>
    </message>
    <message>
        <source>設定 ...</source>
        <translation>Settings ...</translation>
    </message>
    <message>
        <source>IPL ROMが見つかりません。</source>
        <translation>The IPL ROM was not found.</translation>
    </message>
    <message>
        <source>プログラムと同じフォルダにROMファイルを配置して起動してください。</source>
        <translation>Put the ROM files in the program's folder and start it again.</translation>
    </message>
    <message>
        <source>内蔵のオープンブートROMで起動します。</source>
        <translation>The program starts on its own open boot ROM.</translation>
    </message>
    <message>
        <source>内蔵のフォントROMで起動します。</source>
        <translation>The program starts with its own font ROM.</translation>
    </message>
    <message>
        <source>探したファイル:</source>
        <translation>Files looked for:</translation>
    </message>
    <message>
        <source>FONT ROM（CGROM.DATかCGROM.TMPのいずれか）が見つかりません。</source>
        <translation>The font ROM (CGROM.DAT or CGROM.TMP) was not found.</translation>
    </message>
    <message>
        <source>エミュレーションコアの作成に失敗しました。</source>
        <translation>Creating the emulation core failed.</translation>
    </message>
    <message>
        <source>メモリが足りない可能性があります。</source>
        <translation>The computer may be short of memory.</translation>
    </message>
    <message>
        <source>SDLのオーディオ出力の初期化に失敗しました。</source>
        <translation>The SDL audio output could not be started.</translation>
    </message>
    <message>
        <source>このプログラムには音声を出力できるオーディオデバイスが必要です。</source>
        <translation>This program needs an audio device that can play sound.</translation>
    </message>
    <message>
        <source>OpenGLの初期化に失敗しました。</source>
        <translation>OpenGL could not be started.</translation>
    </message>
    <message>
        <source>このプログラムにはOpenGL 2.0以上が動作するビデオカードが必要です。</source>
        <translation>This program needs a graphics card with OpenGL 2.0 or later.</translation>
    </message>
    <message>
        <source>ディスクイメージを読み込めませんでした。</source>
        <translation>The disk image could not be read.</translation>
    </message>
    <message>
        <source>変更されたディスクイメージを書き戻せませんでした（元のファイルはそのままです）。</source>
        <translation>The changed disk image could not be written back (the file is as it was).</translation>
    </message>
    <message>
        <source>ディスクイメージは他のプログラムが使用中のため、書き込み禁止で挿入しました。</source>
        <translation>The disk image is in use by another program, so it went in write-protected.</translation>
    </message>
    <message>
        <source>変更されたディスクイメージの保存先</source>
        <translation>Save the changed disk image as</translation>
    </message>
    <message>
        <source>スクリーンショットを保存できませんでした。</source>
        <translation>The screenshot could not be saved.</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めないため、既定の設定で動作します。</source>
        <translation>The settings file cannot be read, so the program runs on the default settings.</translation>
    </message>
    <message>
        <source>このファイルは変更せず、今回の設定は保存しません。</source>
        <translation>The file is left as it is, and no settings are saved in this run.</translation>
    </message>
    <message>
        <source>ディスクイメージの選択</source>
        <translation>Choose a disk image</translation>
    </message>
    <message>
        <source>ディスクの選択</source>
        <translation>Choose a disk</translation>
    </message>
    <message>
        <source>このイメージには複数のディスクがあります。入れるディスク:</source>
        <translation>This image holds several disks. The disk to insert:</translation>
    </message>
    <message>
        <source>ステート1</source>
        <translation>State 1</translation>
    </message>
    <message>
        <source>ステート2</source>
        <translation>State 2</translation>
    </message>
    <message>
        <source>ステート3</source>
        <translation>State 3</translation>
    </message>
    <message>
        <source>ステート4</source>
        <translation>State 4</translation>
    </message>
    <message>
        <source>ステート5</source>
        <translation>State 5</translation>
    </message>
    <message>
        <source>ステート6</source>
        <translation>State 6</translation>
    </message>
    <message>
        <source>ステート7</source>
        <translation>State 7</translation>
    </message>
    <message>
        <source>ステート8</source>
        <translation>State 8</translation>
    </message>
    <message>
        <source>ステート9</source>
        <translation>State 9</translation>
    </message>
    <message>
        <source>ステート10</source>
        <translation>State 10</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>デフォルト</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>設定ファイルに書き込めませんでした。</source>
        <translation>The settings file could not be written.</translation>
    </message>
    <message>
        <source>本体</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>キーボード</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>マウス</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>ジョイスティック</source>
        <translation>Joystick</translation>
    </message>
    <message>
        <source>内蔵音源</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
    <message>
        <source>このページの設定をデフォルト値に戻します。</source>
        <translation>Restores this page's settings to their defaults.</translation>
    </message>
    <message>
        <source>1.0倍 (768ドット)</source>
        <translation>1.0x (768 dots)</translation>
    </message>
    <message>
        <source>1.5倍 (1152ドット)</source>
        <translation>1.5x (1152 dots)</translation>
    </message>
    <message>
        <source>2.0倍 (1536ドット)</source>
        <translation>2.0x (1536 dots)</translation>
    </message>
    <message>
        <source>2.5倍 (1920ドット)</source>
        <translation>2.5x (1920 dots)</translation>
    </message>
    <message>
        <source>GM音源</source>
        <translation>GM module</translation>
    </message>
    <message>
        <source>GS音源</source>
        <translation>GS module</translation>
    </message>
    <message>
        <source>LA音源</source>
        <translation>LA module</translation>
    </message>
    <message>
        <source>XG音源</source>
        <translation>XG module</translation>
    </message>
    <message>
        <source>OPMフィルタ</source>
        <translation>OPM filter</translation>
    </message>
    <message>
        <source>ADPCMフィルタ</source>
        <translation>ADPCM filter</translation>
    </message>
    <message>
        <source>タイトルバー表示</source>
        <translation>Title bar</translation>
    </message>
    <message>
        <source>メインメモリ</source>
        <translation>Main memory</translation>
    </message>
    <message>
        <source>SRAMのメモリ容量設定を自動更新する</source>
        <translation>Update the memory size in SRAM automatically</translation>
    </message>
    <message>
        <source>フロッピーディスクアクセスを高速化する</source>
        <translation>Speed up floppy disk access</translation>
    </message>
    <message>
        <source>ウィンドウサイズ(&amp;W)</source>
        <translation>&amp;Window size</translation>
    </message>
    <message>
        <source>CRTCの設定を無視して拡大する</source>
        <translation>Zoom ignoring the CRTC settings</translation>
    </message>
    <message>
        <source>マウス速度</source>
        <translation>Mouse speed</translation>
    </message>
    <message>
        <source>OPM音量(&amp;F)</source>
        <translation>OPM volume (&amp;F)</translation>
    </message>
    <message>
        <source>ADPCM音量(&amp;A)</source>
        <translation>ADPCM volume (&amp;A)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>高音質</source>
        <translation>High quality</translation>
    </message>
    <message>
        <source>音源の種類</source>
        <translation>Sound module type</translation>
    </message>
    <message>
        <source>内蔵シンセサイザで演奏する</source>
        <translation>Play through the built-in synthesiser</translation>
    </message>
    <message>
        <source>ソフトリセット時にも初期化コマンドを送信する</source>
        <translation>Also send the initialisation command on a soft reset</translation>
    </message>
    <message>
        <source>SRAMのHDD接続数を自動更新する</source>
        <translation>Update the number of hard disks in SRAM automatically</translation>
    </message>
    <message>
        <source>ウィンドウ表示時にステータスバーを表示する</source>
        <translation>Show the status bar in a window</translation>
    </message>
    <message>
        <source>フルスクリーン時にステータスバーを表示する</source>
        <translation>Show the status bar in full screen</translation>
    </message>
    <message>
        <source>速度（MHz）</source>
        <translation>Speed (MHz)</translation>
    </message>
    <message>
        <source>速度（%）</source>
        <translation>Speed (%)</translation>
    </message>
    <message>
        <source>フレームレート</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>搭載メインメモリの容量を設定します。</source>
        <translation>Sets the size of the main memory.</translation>
    </message>
    <message>
        <source>最大の12Mb設定は、起動時にIPLがエラーメッセージを出す場合があるため推奨しません。</source>
        <translation>The largest, 12 MB, is not recommended: the IPL may show an error message at start.</translation>
    </message>
    <message>
        <source>SRAM内のメインメモリ容量設定を自動的に更新します。</source>
        <translation>Updates the main memory size stored in SRAM automatically.</translation>
    </message>
    <message>
        <source>チェックを外すと、switch.x等で手動で設定する必要があります。</source>
        <translation>When unchecked, it has to be set by hand with switch.x or the like.</translation>
    </message>
    <message>
        <source>チェックすると、フロッピーディスクへのアクセスを高速化します。</source>
        <translation>When checked, floppy disk access is made faster.</translation>
    </message>
    <message>
        <source>高速化した場合、処理負荷の増加や一部ソフトウェアで不具合が発生する可能性があります。</source>
        <translation>This may raise the processing load and cause faults in some software.</translation>
    </message>
    <message>
        <source>エミュレートするCPUのクロックを選択します。</source>
        <translation>Selects the clock of the emulated CPU.</translation>
    </message>
    <message>
        <source>ウィンドウ表示時の画面の大きさを選択します。</source>
        <translation>Selects the size of the screen in a window.</translation>
    </message>
    <message>
        <source>画面を3 : 2の比率で表示します。</source>
        <translation>Shows the screen in a 3 : 2 ratio.</translation>
    </message>
    <message>
        <source>画面を4 : 3の比率で表示します。</source>
        <translation>Shows the screen in a 4 : 3 ratio.</translation>
    </message>
    <message>
        <source>CRTCの設定にかかわらず、描画された画面全体を拡大して表示します。</source>
        <translation>Zooms the whole drawn screen whatever the CRTC settings are.</translation>
    </message>
    <message>
        <source>拡大表示の際に、ピクセルを補間して滑らかに表示します。</source>
        <translation>Smooths zoomed pixels by interpolating them.</translation>
    </message>
    <message>
        <source>ディスプレイの垂直同期に合わせて画面を更新します。</source>
        <translation>Updates the screen in step with the display's vertical sync.</translation>
    </message>
    <message>
        <source>OPMの音量を設定します。</source>
        <translation>Sets the OPM volume.</translation>
    </message>
    <message>
        <source>ADPCMの音量を設定します。</source>
        <translation>Sets the ADPCM volume.</translation>
    </message>
    <message>
        <source>OPM出力のローパスフィルタを使用しません。</source>
        <translation>Uses no low-pass filter on the OPM output.</translation>
    </message>
    <message>
        <source>OPM出力にローパスフィルタを適用します。</source>
        <translation>Applies a low-pass filter to the OPM output.</translation>
    </message>
    <message>
        <source>ADPCM出力のローパスフィルタを使用しません。</source>
        <translation>Uses no low-pass filter on the ADPCM output.</translation>
    </message>
    <message>
        <source>ADPCM出力に、実機に近い（強めの）ローパスフィルタを適用します。</source>
        <translation>Applies a (stronger) low-pass filter to the ADPCM output, close to the real machine.</translation>
    </message>
    <message>
        <source>ADPCM出力に、高音質化改造を施した実機に近い（弱めの）ローパスフィルタを適用します。</source>
        <translation>Applies a (weaker) low-pass filter to the ADPCM output, close to a machine modified for better sound.</translation>
    </message>
    <message>
        <source>ジョイスティック#1として使用するデバイスを選択します。</source>
        <translation>Selects the device used as joystick #1.</translation>
    </message>
    <message>
        <source>ジョイスティック#2として使用するデバイスを選択します。</source>
        <translation>Selects the device used as joystick #2.</translation>
    </message>
    <message>
        <source>ジョイスティック#1のボタンAの割り当てを選択します。</source>
        <translation>Selects what joystick #1's button A is assigned to.</translation>
    </message>
    <message>
        <source>ジョイスティック#1のボタンBの割り当てを選択します。</source>
        <translation>Selects what joystick #1's button B is assigned to.</translation>
    </message>
    <message>
        <source>ジョイスティック#2のボタンAの割り当てを選択します。</source>
        <translation>Selects what joystick #2's button A is assigned to.</translation>
    </message>
    <message>
        <source>ジョイスティック#2のボタンBの割り当てを選択します。</source>
        <translation>Selects what joystick #2's button B is assigned to.</translation>
    </message>
    <message>
        <source>ジョイスティック#1のボタンAに割り当てるボタンを、コントローラのボタンを押して選択します。</source>
        <translation>Selects the button for joystick #1's button A by pressing it on the controller.</translation>
    </message>
    <message>
        <source>ジョイスティック#1のボタンBに割り当てるボタンを、コントローラのボタンを押して選択します。</source>
        <translation>Selects the button for joystick #1's button B by pressing it on the controller.</translation>
    </message>
    <message>
        <source>ジョイスティック#2のボタンAに割り当てるボタンを、コントローラのボタンを押して選択します。</source>
        <translation>Selects the button for joystick #2's button A by pressing it on the controller.</translation>
    </message>
    <message>
        <source>ジョイスティック#2のボタンBに割り当てるボタンを、コントローラのボタンを押して選択します。</source>
        <translation>Selects the button for joystick #2's button B by pressing it on the controller.</translation>
    </message>
    <message>
        <source>Windowsでのマウス移動量に対する、X68000のマウスの移動量の比率を設定します。</source>
        <translation>Sets how far the X68000's mouse moves for a movement of the host's mouse.</translation>
    </message>
    <message>
        <source>MIDIの出力先デバイスを選択します。</source>
        <translation>Selects the MIDI output device.</translation>
    </message>
    <message>
        <source>MIDIに対して、どの方式の初期化コマンド送信するかを選択します。</source>
        <translation>Selects which kind of initialisation command is sent to MIDI.</translation>
    </message>
    <message>
        <source>チェックすると、エミュレータのソフトリセット時にもMIDIに対して初期化コマンドを送信します。</source>
        <translation>When checked, the initialisation command is also sent to MIDI on a soft reset of the emulator.</translation>
    </message>
    <message>
        <source>チェックすると、MIDIデバイスの代わりに内蔵のGM音源シンセサイザで演奏します。</source>
        <translation>When checked, plays through the built-in GM synthesiser instead of a MIDI device.</translation>
    </message>
    <message>
        <source>接続されているHDDのリストです。</source>
        <translation>The list of connected hard disks.</translation>
    </message>
    <message>
        <source>ファイルを指定してHDDを追加します。</source>
        <translation>Adds a hard disk from a file.</translation>
    </message>
    <message>
        <source>HDDは上記リストの最後に追加されます。</source>
        <translation>The disk is added at the end of the list above.</translation>
    </message>
    <message>
        <source>新規にHDDイメージを作成してHDDを追加します。</source>
        <translation>Creates a new hard disk image and adds it.</translation>
    </message>
    <message>
        <source>選択したHDDをリストから取り外します。</source>
        <translation>Removes the selected hard disk from the list.</translation>
    </message>
    <message>
        <source>最後尾以外のHDDを外した場合、以降のHDDは前に詰められるため、識別番号（装置番号）が変化することに注意してください。</source>
        <translation>Removing a disk other than the last moves the later disks up, so their unit numbers change.</translation>
    </message>
    <message>
        <source>SRAM内のハードディスク接続数（HD_MAX）を自動更新します。</source>
        <translation>Updates the number of hard disks in SRAM (HD_MAX) automatically.</translation>
    </message>
    <message>
        <source>ウィンドウ表示時、画面下部にFDドライブステータスなどの情報を表示します。</source>
        <translation>In a window, shows the floppy drive status and more below the screen.</translation>
    </message>
    <message>
        <source>フルスクリーン表示時、画面下部にFDドライブステータスなどの情報を表示します。</source>
        <translation>In full screen, shows the floppy drive status and more below the screen.</translation>
    </message>
    <message>
        <source>タイトルバーでの実行速度表示を行いません。</source>
        <translation>Shows no running speed in the title bar.</translation>
    </message>
    <message>
        <source>タイトルバーに実行クロックを表示します。</source>
        <translation>Shows the running clock in the title bar.</translation>
    </message>
    <message>
        <source>タイトルバーに実行速度を%で表示します。</source>
        <translation>Shows the running speed in % in the title bar.</translation>
    </message>
    <message>
        <source>タイトルバーに描画フレームレートを表示します。</source>
        <translation>Shows the drawing frame rate in the title bar.</translation>
    </message>
    <message>
        <source>以下の設定は次回のリセット後に有効になります。</source>
        <translation>The following settings take effect after the next reset.</translation>
    </message>
    <message>
        <source>メインメモリ容量</source>
        <translation>Main memory size</translation>
    </message>
    <message>
        <source>SRAMのメモリ容量設定の自動更新</source>
        <translation>Updating the memory size in SRAM</translation>
    </message>
    <message>
        <source>フロッピーディスクアクセスの高速化</source>
        <translation>Faster floppy disk access</translation>
    </message>
    <message>
        <source>ウィンドウサイズ</source>
        <translation>Window size</translation>
    </message>
    <message>
        <source>CRTCの設定を無視した拡大</source>
        <translation>Zooming ignoring the CRTC</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>ローパスフィルタ</source>
        <translation>Low-pass filter</translation>
    </message>
    <message>
        <source>ステータスバー</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>キー割り当て</source>
        <translation>Key assignment</translation>
    </message>
    <message>
        <source>SRAMのHDD接続数の自動更新</source>
        <translation>Updating the number of hard disks in SRAM</translation>
    </message>
    <message>
        <source>固定のメインキー・ファンクションキー以外の割り当てを変更できます。</source>
        <translation>Keys other than the fixed main and function keys can be reassigned.</translation>
    </message>
    <message>
        <source>割り当てを変えたいキーを上から選び、クリックしてください。</source>
        <translation>Choose the key to change above and click it.</translation>
    </message>
    <message>
        <source>割り当てたいキーを押してください。</source>
        <translation>Press the key to assign.</translation>
    </message>
    <message>
        <source>「割り当て解除」ボタンを押すと、割り当てなしの状態となります。</source>
        <translation>"Unassign" leaves the key without an assignment.</translation>
    </message>
    <message>
        <source>割り当て解除</source>
        <translation>Unassign</translation>
    </message>
    <message>
        <source>割り当てなし</source>
        <translation>Not assigned</translation>
    </message>
    <message>
        <source>名称不明なキー</source>
        <translation>Unknown key</translation>
    </message>
    <message>
        <source>X68000の「%s」キーに割り当てるキーを設定します。</source>
        <translation>Sets the key assigned to the X68000's "%s" key.</translation>
    </message>
    <message>
        <source>現在割り当てられているキーはありません。</source>
        <translation>No key is assigned now.</translation>
    </message>
    <message>
        <source>現在の割り当ては「%s」(VK=0x%02X/EXT=%d) です。</source>
        <translation>It is assigned to "%s" (VK=0x%02X/EXT=%d).</translation>
    </message>
    <message>
        <source>「%s」キーは固定された割り当てのキーです。</source>
        <translation>The "%s" key has a fixed assignment.</translation>
    </message>
    <message>
        <source>他のキーを使用してください。</source>
        <translation>Please use another key.</translation>
    </message>
    <message>
        <source>「%s」キーに割り当てられていた「%s」は、「%s」キーに移りました。</source>
        <translation>The "%s" key's "%s" moved to the "%s" key.</translation>
    </message>
    <message>
        <source>「%s」キーは割り当てなしになりました。</source>
        <translation>The "%s" key is now not assigned.</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Henkan</translation>
    </message>
    <message>
        <source>無変換</source>
        <translation>Muhenkan</translation>
    </message>
    <message>
        <source>カタカナ/ひらがな</source>
        <translation>Katakana/Hiragana</translation>
    </message>
    <message>
        <source>半角/全角</source>
        <translation>Hankaku/Zenkaku</translation>
    </message>
    <message>
        <source>\ (ろ)</source>
        <translation>\ (Ro)</translation>
    </message>
    <message>
        <source>ひらがな</source>
        <translation>HIRAGANA</translation>
    </message>
    <message>
        <source>全角</source>
        <translation>ZENKAKU</translation>
    </message>
    <message>
        <source>かな</source>
        <translation>KANA</translation>
    </message>
    <message>
        <source>ローマ字</source>
        <translation>ROMAJI</translation>
    </message>
    <message>
        <source>コード入力</source>
        <translation>CODE INPUT</translation>
    </message>
    <message>
        <source>記号入力</source>
        <translation>SYMBOL INPUT</translation>
    </message>
    <message>
        <source>登録</source>
        <translation>TOUROKU</translation>
    </message>
    <message>
        <source>_ ろ</source>
        <translation>_ RO</translation>
    </message>
    <message>
        <source>スペースバー</source>
        <translation>Space bar</translation>
    </message>
    <message>
        <source>ジョイスティック#1</source>
        <translation>Joystick #1</translation>
    </message>
    <message>
        <source>ジョイスティック#2</source>
        <translation>Joystick #2</translation>
    </message>
    <message>
        <source>ボタンA</source>
        <translation>Button A</translation>
    </message>
    <message>
        <source>ボタンB</source>
        <translation>Button B</translation>
    </message>
    <message>
        <source>Z キー</source>
        <translation>Z key</translation>
    </message>
    <message>
        <source>X キー</source>
        <translation>X key</translation>
    </message>
    <message>
        <source>C キー</source>
        <translation>C key</translation>
    </message>
    <message>
        <source>V キー</source>
        <translation>V key</translation>
    </message>
    <message>
        <source>ボタン %u</source>
        <translation>Button %u</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>ボタンで押すキー</source>
        <translation>Keys the buttons press</translation>
    </message>
    <message>
        <source>軸 %u -</source>
        <translation>Axis %u -</translation>
    </message>
    <message>
        <source>軸 %u +</source>
        <translation>Axis %u +</translation>
    </message>
    <message>
        <source>ハット上</source>
        <translation>Hat up</translation>
    </message>
    <message>
        <source>ハット右</source>
        <translation>Hat right</translation>
    </message>
    <message>
        <source>ハット下</source>
        <translation>Hat down</translation>
    </message>
    <message>
        <source>ハット左</source>
        <translation>Hat left</translation>
    </message>
    <message>
        <source>ボタン %u が押すキー</source>
        <translation>The key button %u presses</translation>
    </message>
    <message>
        <source>押して設定</source>
        <translation>Press to set</translation>
    </message>
    <message>
        <source>ボタンを押してください</source>
        <translation>Press a button</translation>
    </message>
    <message>
        <source>出力先デバイス</source>
        <translation>Output device</translation>
    </message>
    <message>
        <source>MIDIデバイスを選択すると、以下の設定が使用できます。</source>
        <translation>The settings below apply when a MIDI device is selected.</translation>
    </message>
    <message>
        <source>MIDIを使用しない</source>
        <translation>No MIDI</translation>
    </message>
    <message>
        <source>SASI HDDイメージファイルの選択</source>
        <translation>Select a SASI hard disk image file</translation>
    </message>
    <message>
        <source>新規イメージ</source>
        <translation>New image</translation>
    </message>
    <message>
        <source>容量</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>作成</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>取り外し</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>HDDイメージの作成</source>
        <translation>Create a hard disk image</translation>
    </message>
    <message>
        <source>作成するHDDイメージのサイズを選んでください。</source>
        <translation>Choose the size of the hard disk image to create.</translation>
    </message>
    <message>
        <source>作成中です。</source>
        <translation>Creating.</translation>
    </message>
    <message>
        <source>指定されたファイル名のファイルは既に存在しています。</source>
        <translation>A file of that name exists already.</translation>
    </message>
    <message>
        <source>HDDイメージを作成することができません。</source>
        <translation>The hard disk image cannot be created.</translation>
    </message>
    <message>
        <source>ファイルが作成できません。</source>
        <translation>The file cannot be created.</translation>
    </message>
    <message>
        <source>HDDイメージの作成に失敗しました。</source>
        <translation>Creating the hard disk image failed.</translation>
    </message>
    <message>
        <source>ファイルへの書き込みができません。</source>
        <translation>The file cannot be written.</translation>
    </message>
    <message>
        <source>このプログラムは次のライブラリを使用しています。</source>
        <translation>This program uses the following libraries.</translation>
    </message>
    <message>
        <source>各ライブラリのソースコードとライセンス全文は、それぞれの配布元から入手できます。</source>
        <translation>Each library's source code and full licence are available from its distributor.</translation>
    </message>
    <message>
        <source>テンキー /</source>
        <translation>Keypad /</translation>
    </message>
    <message>
        <source>テンキー *</source>
        <translation>Keypad *</translation>
    </message>
    <message>
        <source>テンキー -</source>
        <translation>Keypad -</translation>
    </message>
    <message>
        <source>テンキー 7</source>
        <translation>Keypad 7</translation>
    </message>
    <message>
        <source>テンキー 8</source>
        <translation>Keypad 8</translation>
    </message>
    <message>
        <source>テンキー 9</source>
        <translation>Keypad 9</translation>
    </message>
    <message>
        <source>テンキー +</source>
        <translation>Keypad +</translation>
    </message>
    <message>
        <source>テンキー 4</source>
        <translation>Keypad 4</translation>
    </message>
    <message>
        <source>テンキー 5</source>
        <translation>Keypad 5</translation>
    </message>
    <message>
        <source>テンキー 6</source>
        <translation>Keypad 6</translation>
    </message>
    <message>
        <source>テンキー =</source>
        <translation>Keypad =</translation>
    </message>
    <message>
        <source>テンキー 1</source>
        <translation>Keypad 1</translation>
    </message>
    <message>
        <source>テンキー 2</source>
        <translation>Keypad 2</translation>
    </message>
    <message>
        <source>テンキー 3</source>
        <translation>Keypad 3</translation>
    </message>
    <message>
        <source>テンキー 0</source>
        <translation>Keypad 0</translation>
    </message>
    <message>
        <source>テンキー ,</source>
        <translation>Keypad ,</translation>
    </message>
    <message>
        <source>テンキー .</source>
        <translation>Keypad .</translation>
    </message>
    <message>
        <source>テンキー ENTER</source>
        <translation>Keypad ENTER</translation>
    </message>
    <message>
        <source>カーソルキー ←</source>
        <translation>Cursor Left</translation>
    </message>
    <message>
        <source>カーソルキー ↑</source>
        <translation>Cursor Up</translation>
    </message>
    <message>
        <source>カーソルキー ↓</source>
        <translation>Cursor Down</translation>
    </message>
    <message>
        <source>カーソルキー →</source>
        <translation>Cursor Right</translation>
    </message>
    <message>
        <source>・</source>
        <translation>- </translation>
    </message>
    <message>
        <source>フルスクリーンで表示する</source>
        <translation>Show in full screen</translation>
    </message>
    <message>
        <source>チェックすると、フルスクリーンで表示します。</source>
        <translation>When checked, the screen is shown full screen.</translation>
    </message>
    <message>
        <source>起動時もフルスクリーンで始まります。</source>
        <translation>The program also starts in full screen.</translation>
    </message>
    <message>
        <source>内蔵シンセサイザが使用するSoundFontファイルを指定します。</source>
        <translation>Sets the SoundFont file the built-in synthesiser uses.</translation>
    </message>
    <message>
        <source>空欄の場合は標準のSoundFont（/usr/share/sounds/sf2/TimGM6mb.sf2）を使用します。</source>
        <translation>When empty, the standard SoundFont (/usr/share/sounds/sf2/TimGM6mb.sf2) is used.</translation>
    </message>
    <message>
        <source>SoundFontファイルを選択します。</source>
        <translation>Selects a SoundFont file.</translation>
    </message>
    <message>
        <source>RS-232Cの接続先を選択します。</source>
        <translation>Selects where the RS-232C port leads.</translation>
    </message>
    <message>
        <source>ファイルには送信内容を記録し、TCPポートは127.0.0.1で1つの接続を待ち受けます。</source>
        <translation>A file records what is sent; a TCP port waits for one connection on 127.0.0.1.</translation>
    </message>
    <message>
        <source>この設定は次回の起動時に有効になります。</source>
        <translation>This setting takes effect when the program next starts.</translation>
    </message>
    <message>
        <source>ファイルとUnixソケットの場合はパスを、TCPポートの場合はポート番号（1-65535）を入力します。</source>
        <translation>Enter the path for a file or a Unix socket, or the port number (1-65535) for a TCP port.</translation>
    </message>
    <message>
        <source>メニューやメッセージの言語を選択します。</source>
        <translation>Selects the language of the menus and messages.</translation>
    </message>
    <message>
        <source>フルスクリーン表示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>RS-232Cの接続先</source>
        <translation>RS-232C port</translation>
    </message>
    <message>
        <source>表示言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>以下の設定は次回の起動後に有効になります。</source>
        <translation>The following settings take effect when the program next starts.</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>SoundFontファイルの選択</source>
        <translation>Select a SoundFont file</translation>
    </message>
    <message>
        <source>SoundFontファイルが見つかりません。</source>
        <translation>The SoundFont file was not found.</translation>
    </message>
    <message>
        <source>接続しない</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>TCPポート</source>
        <translation>TCP port</translation>
    </message>
    <message>
        <source>疑似端末 (pty)</source>
        <translation>Pseudo-terminal (pty)</translation>
    </message>
    <message>
        <source>改行などの制御文字を含むパスは使えません。</source>
        <translation>A path holding a line break or another control character cannot be used.</translation>
    </message>
    <message>
        <source>Unixソケット</source>
        <translation>Unix socket</translation>
    </message>
    <message>
        <source>既存のファイルは、空か名前が.logで終わるものだけに書き込みます。</source>
        <translation>An existing file is written only when it is empty or its name ends in .log.</translation>
    </message>
    <message>
        <source>Unixソケットは、このユーザーだけが接続できるソケットで1つの接続を待ち受けます。</source>
        <translation>A Unix socket waits for one connection on a socket only this user can reach.</translation>
    </message>
    <message>
        <source>RS-232Cの接続先が正しくありません。</source>
        <translation>The RS-232C port setting is not valid.</translation>
    </message>
    <message>
        <source>ファイルのパスか、1から65535までのポート番号を入力してください。</source>
        <translation>Enter a file path, or a port number from 1 to 65535.</translation>
    </message>
    <message>
        <source>表示言語が正しくありません。</source>
        <translation>The language setting is not valid.</translation>
    </message>
    <message>
        <source>？</source>
        <translation>?</translation>
    </message>
    <message>
        <source>サウンドデバイスなし: 無音で動作中</source>
        <translation>no sound device: running silent</translation>
    </message>
    <message>
        <source>テキスト貼り付け</source>
        <translation>Paste text</translation>
    </message>
    <message>
        <source>バッファの長さ</source>
        <translation>Buffer length</translation>
    </message>
    <message>
        <source>21 ms（標準）</source>
        <translation>21 ms (default)</translation>
    </message>
    <message>
        <source>音声を出力するオーディオデバイスを選択します。</source>
        <translation>Chooses the audio device the sound plays on.</translation>
    </message>
    <message>
        <source>オーディオデバイスのバッファの長さを選択します。</source>
        <translation>Chooses the length of the audio device's buffer.</translation>
    </message>
    <message>
        <source>短いほど音の遅れが減りますが、音が途切れやすくなります。</source>
        <translation>A shorter one delays the sound less but may let it break up.</translation>
    </message>
    <message>
        <source>オーディオデバイス</source>
        <translation>Audio device</translation>
    </message>
    <message>
        <source>システムの標準</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>オーディオ出力</source>
        <translation>Audio output</translation>
    </message>
    <message>
        <source>ステートファイルのIDが一致しないため、</source>
        <translation>The file is not a state file of this program,</translation>
    </message>
    <message>
        <source>ステートファイルのバージョンが一致しないため、</source>
        <translation>The state file is of another version,</translation>
    </message>
    <message>
        <source>ステートファイルを読み込めないため、</source>
        <translation>The state file cannot be read,</translation>
    </message>
    <message>
        <source>ステートファイルが壊れているため、</source>
        <translation>The state file is damaged,</translation>
    </message>
    <message>
        <source>読み込みに失敗しました。</source>
        <translation>so it could not be loaded.</translation>
    </message>
    <message>
        <source>ステートファイルを書き込めないため、</source>
        <translation>The state file cannot be written,</translation>
    </message>
    <message>
        <source>保存に失敗しました。</source>
        <translation>so it could not be saved.</translation>
    </message>
    <message>
        <source>ステートファイルの選択</source>
        <translation>Choose a state file</translation>
    </message>
    <message>
        <source>このスロットにはまだステートが保存されていません。</source>
        <translation>Nothing has been saved in this state slot yet.</translation>
    </message>
    <message>
        <source>フロッピーイメージの名前（.xdf .hdm .dup .img .2hd .dim .d88 .88d）ではありません。</source>
        <translation>Not a floppy image name (.xdf, .hdm, .dup, .img, .2hd, .dim, .d88 or .88d).</translation>
    </message>
    <message>
        <source>ファイルが見つかりません。</source>
        <translation>The file is missing.</translation>
    </message>
    <message>
        <source>ファイルが空です。</source>
        <translation>The file is empty.</translation>
    </message>
    <message>
        <source>1261568バイトの2HDイメージではありません。</source>
        <translation>Not a 2HD image of 1261568 bytes.</translation>
    </message>
    <message>
        <source>DIMイメージのヘッダが壊れています。</source>
        <translation>The DIM image's header is damaged.</translation>
    </message>
    <message>
        <source>DIMイメージがヘッダの示す最後のトラックより前で終わっています。</source>
        <translation>The DIM image ends before the last track its header lists.</translation>
    </message>
    <message>
        <source>メモリが足りません。</source>
        <translation>There is not enough memory.</translation>
    </message>
    <message>
        <source>ドライブが読めるディスクイメージではありません。</source>
        <translation>Not a disk image the drive can read.</translation>
    </message>
    <message>
        <source>次のSASI HDDイメージを接続できませんでした。</source>
        <translation>These SASI hard-disk images could not be attached:</translation>
    </message>
    <message>
        <source>ステート読込時に時計をホストの時刻に合わせる</source>
        <translation>Set the clock to the host's time when a state is loaded</translation>
    </message>
    <message>
        <source>チェックすると、ステートを読み込んだときにX68000の時計をホストの時刻に合わせます。</source>
        <translation>When checked, loading a state sets the X68000's clock to the host's time.</translation>
    </message>
    <message>
        <source>外すと、保存したときの時刻から続けます。</source>
        <translation>Unchecked, the clock goes on from the time it was saved at.</translation>
    </message>
    <message>
        <source>ステート読込時の時計合わせ</source>
        <translation>Clock setting on state loads</translation>
    </message>
    <message>
        <source>%.01f db</source>
        <translation>%.01f dB</translation>
    </message>
    <message>
        <source>2Mb</source>
        <translation>2 MB</translation>
    </message>
    <message>
        <source>4Mb</source>
        <translation>4 MB</translation>
    </message>
    <message>
        <source>6Mb</source>
        <translation>6 MB</translation>
    </message>
    <message>
        <source>8Mb</source>
        <translation>8 MB</translation>
    </message>
    <message>
        <source>10Mb</source>
        <translation>10 MB</translation>
    </message>
    <message>
        <source>12Mb</source>
        <translation>12 MB</translation>
    </message>
    <message>
        <source>20Mb</source>
        <translation>20 MB</translation>
    </message>
    <message>
        <source>40Mb</source>
        <translation>40 MB</translation>
    </message>
    <message>
        <source>整数倍で拡大</source>
        <translation>Whole-number scaling</translation>
    </message>
    <message>
        <source>整数倍で拡大する</source>
        <translation>Scale by whole numbers only</translation>
    </message>
    <message>
        <source>ウィンドウに収まる最大の整数倍で画面を表示し、余白は黒で埋めます。</source>
        <translation>Shows the picture at the largest whole multiple the window holds, with black around it.</translation>
    </message>
    <message>
        <source>整数倍の拡大</source>
        <translation>Whole-number scaling</translation>
    </message>
    <message>
        <source>CRT風の表示</source>
        <translation>CRT look</translation>
    </message>
    <message>
        <source>走査線とシャドウマスクを表示する</source>
        <translation>Show scanlines and a shadow mask</translation>
    </message>
    <message>
        <source>ブラウン管のような走査線とシャドウマスクを画面に重ねます。</source>
        <translation>Lays scanlines and a shadow mask over the picture, as a cathode-ray tube shows it.</translation>
    </message>
    <message>
        <source>ステートを保存しました　スロット</source>
        <translation>State saved in slot</translation>
    </message>
    <message>
        <source>ステートを読み込みました　スロット</source>
        <translation>State loaded from slot</translation>
    </message>
    <message>
        <source>ステートを保存しました:</source>
        <translation>State saved:</translation>
    </message>
    <message>
        <source>入力記録ファイルの選択</source>
        <translation>Choose an input recording</translation>
    </message>
    <message>
        <source>入力記録ファイルを使えません。</source>
        <translation>The input recording cannot be used.</translation>
    </message>
    <message>
        <source>入力の記録を開始しました:</source>
        <translation>Recording input:</translation>
    </message>
    <message>
        <source>入力の記録を保存しました:</source>
        <translation>Input recording saved:</translation>
    </message>
    <message>
        <source>入力の再生を開始しました:</source>
        <translation>Replaying input:</translation>
    </message>
    <message>
        <source>入力の再生が終わりました</source>
        <translation>The replay has ended</translation>
    </message>
    <message>
        <source>ディスクが入れ替わったので入力の再生を止めました</source>
        <translation>A disk changed, so the replay stopped</translation>
    </message>
    <message>
        <source>ステートを読み込みました:</source>
        <translation>State loaded:</translation>
    </message>
    <message>
        <source>スクリーンショットを保存しました:</source>
        <translation>Screenshot saved:</translation>
    </message>
    <message>
        <source>一時停止中（Ctrl+Shift+Pで再開）</source>
        <translation>Paused (Ctrl+Shift+P resumes)</translation>
    </message>
    <message>
        <source>再開しました</source>
        <translation>Resumed</translation>
    </message>
    <message>
        <source>ノーウェイト実行中</source>
        <translation>Fast forward</translation>
    </message>
    <message>
        <source>通常の速度に戻りました</source>
        <translation>Back to normal speed</translation>
    </message>
    <message>
        <source>マウス使用中（Shift+Escかマウスの中ボタンで解除）</source>
        <translation>Mouse captured (Shift+Esc or the middle button releases it)</translation>
    </message>
    <message>
        <source>マウスを解除しました</source>
        <translation>Mouse released</translation>
    </message>
    <message>
        <source>コントローラーが接続されました:</source>
        <translation>Controller connected:</translation>
    </message>
    <message>
        <source>コントローラーが外されました:</source>
        <translation>Controller disconnected:</translation>
    </message>
    <message>
        <source>スロー実行中（0.5倍）</source>
        <translation>Slow motion (0.5x)</translation>
    </message>
    <message>
        <source>ノーウェイト実行の上限</source>
        <translation>Fast forward limit</translation>
    </message>
    <message>
        <source>無制限</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>2倍</source>
        <translation>2x</translation>
    </message>
    <message>
        <source>4倍</source>
        <translation>4x</translation>
    </message>
    <message>
        <source>8倍</source>
        <translation>8x</translation>
    </message>
    <message>
        <source>スロー実行（0.5倍）</source>
        <translation>Slow motion (0.5x)</translation>
    </message>
    <message>
        <source>押している間ノーウェイト実行するキー</source>
        <translation>Key held for fast forward</translation>
    </message>
    <message>
        <source>右Ctrl</source>
        <translation>Right Ctrl</translation>
    </message>
    <message>
        <source>ノーウェイト実行の速さの上限を選択します。</source>
        <translation>Chooses how fast fast forward may run.</translation>
    </message>
    <message>
        <source>押している間だけノーウェイト実行するキーを選択します。</source>
        <translation>Chooses the key that runs fast forward while it is held.</translation>
    </message>
    <message>
        <source>このキーはX68000には送られません。</source>
        <translation>The X68000 never receives this key.</translation>
    </message>
    <message>
        <source>システムに合わせる</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>X68000のキーに割り当てたキーは、そのキーとして働きます。</source>
        <translation>A key given to an X68000 key works as that key.</translation>
    </message>
    <message>
        <source>書き込み禁止</source>
        <translation>Write-protect</translation>
    </message>
    <message>
        <source>読み込み前に戻す</source>
        <translation>Undo the last load</translation>
    </message>
    <message>
        <source>ステート読み込み前に戻しました</source>
        <translation>Back to before the state load</translation>
    </message>
    <message>
        <source>（空き）</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>ホットキー</source>
        <translation>Hotkeys</translation>
    </message>
    <message>
        <source>メニューのコマンドを実行するキー。「なし」にしたキーはX68000に届きます。</source>
        <translation>The keys that run menu commands. A key set to None reaches the X68000.</translation>
    </message>
    <message>
        <source>ROMフォルダ</source>
        <translation>ROM folder</translation>
    </message>
    <message>
        <source>参照 ...</source>
        <translation>Browse ...</translation>
    </message>
    <message>
        <source>確認 ...</source>
        <translation>Check ...</translation>
    </message>
    <message>
        <source>ROMファイルを置くフォルダ。空欄ならプログラムと同じフォルダです。次回の起動後に有効になります。</source>
        <translation>The folder of the ROM files; empty for the program&apos;s folder. Takes effect at the next start.</translation>
    </message>
    <message>
        <source>ROMファイルの確認</source>
        <translation>ROM files</translation>
    </message>
    <message>
        <source>メーカー製</source>
        <translation>the maker&apos;s</translation>
    </message>
    <message>
        <source>Pelkora付属（オープンブートROM・フリーフォント）</source>
        <translation>Pelkora&apos;s own (open boot ROM, free fonts)</translation>
    </message>
    <message>
        <source>使用できません</source>
        <translation>cannot be used</translation>
    </message>
    <message>
        <source>見つかりません</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>IPL ROMは内蔵のオープンブートROMを使用します。</source>
        <translation>The IPL ROM is the built-in open boot ROM.</translation>
    </message>
    <message>
        <source>新しい空のイメージ ...</source>
        <translation>New blank image ...</translation>
    </message>
    <message>
        <source>新しいフロッピーイメージの保存先</source>
        <translation>Save the new floppy image as</translation>
    </message>
    <message>
        <source>新しいフロッピーイメージを保存できませんでした。</source>
        <translation>The new floppy image could not be saved.</translation>
    </message>
    <message>
        <source>先行実行</source>
        <translation>Run-ahead</translation>
    </message>
    <message>
        <source>しない</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>1フレーム</source>
        <translation>1 frame</translation>
    </message>
    <message>
        <source>2フレーム</source>
        <translation>2 frames</translation>
    </message>
    <message>
        <source>3フレーム</source>
        <translation>3 frames</translation>
    </message>
    <message>
        <source>4フレーム</source>
        <translation>4 frames</translation>
    </message>
    <message>
        <source>キー入力への反応の遅れを隠すため、選んだフレーム数だけ先に実行した画面を表示します。</source>
        <translation>Shows the picture that many frames ahead, which hides the delay of a program's answer to a key.</translation>
    </message>
    <message>
        <source>その分CPUの負荷が増えます。巻き戻しを使う間は働きません。</source>
        <translation>It costs that much more CPU. It is off while rewind is in use.</translation>
    </message>
</context>
</TS>
