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
        <source>スクリーンショットを保存できませんでした。</source>
        <translation>The screenshot could not be saved.</translation>
    </message>
    <message>
        <source>ディスクイメージの選択</source>
        <translation>Choose a disk image</translation>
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
</context>
</TS>
