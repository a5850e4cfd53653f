<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>ControlHelperInternal</name>
    <message>
        <source>channels</source>
        <translation>声道</translation>
    </message>
    <message>
        <source>stereo channels</source>
        <translation>立体声</translation>
    </message>
    <message>
        <source>default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Toggle audio stereo channels: </source>
        <translation>切换立体声声道：</translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation>切换播放/暂停</translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation>开启/关闭字幕</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已启用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已禁用</translation>
    </message>
    <message>
        <source>Cycle program</source>
        <translation>切换节目</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>音频：</translation>
    </message>
    <message>
        <source>Video:</source>
        <translation>视频：</translation>
    </message>
    <message>
        <source>Subtitle:</source>
        <translation>字幕：</translation>
    </message>
    <message>
        <source>Cycle audio</source>
        <translation>切换音轨</translation>
    </message>
    <message>
        <source>Cycle video</source>
        <translation>切换视频轨</translation>
    </message>
    <message>
        <source>Cycle subtitle</source>
        <translation>切换字幕</translation>
    </message>
    <message>
        <source>Toggle video aspection: </source>
        <translation>切换画面宽高比：</translation>
    </message>
    <message>
        <source>Reconfigure audio stream</source>
        <translation>重新配置音频流</translation>
    </message>
    <message>
        <source>Reconfigure video stream</source>
        <translation>重新配置视频流</translation>
    </message>
    <message>
        <source>Seeking</source>
        <translation>正在跳转</translation>
    </message>
    <message>
        <source>Cycle chapter</source>
        <translation>切换章节</translation>
    </message>
    <message>
        <source>Program information</source>
        <translation>节目信息</translation>
    </message>
    <message>
        <source>Audio Stream:</source>
        <translation>音频流：</translation>
    </message>
    <message>
        <source>Audio Stereo Channels:</source>
        <translation>音频声道：</translation>
    </message>
    <message>
        <source>Video Stream:</source>
        <translation>视频流：</translation>
    </message>
    <message>
        <source>Video Aspection:</source>
        <translation>视频宽高比：</translation>
    </message>
    <message>
        <source>Video Size:</source>
        <translation>视频尺寸：</translation>
    </message>
    <message>
        <source>Subtitle Stream:</source>
        <translation>字幕流：</translation>
    </message>
    <message>
        <source>Hardware acceleration:</source>
        <translation>硬件加速：</translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation>硬件加速设备：</translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation>音频输出设备：</translation>
    </message>
    <message>
        <source>Sound off</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation>取消静音</translation>
    </message>
    <message>
        <source>Show control bar</source>
        <translation>显示控制栏</translation>
    </message>
    <message>
        <source>Nothing to add to the favorites</source>
        <translation>没有可加入收藏的节目</translation>
    </message>
    <message>
        <source>Added to favorites:</source>
        <translation>已加入收藏：</translation>
    </message>
    <message>
        <source>Removed from favorites:</source>
        <translation>已从收藏中移除：</translation>
    </message>
    <message>
        <source>No picture to save</source>
        <translation>没有可保存的画面</translation>
    </message>
    <message>
        <source>Cannot save the screenshot in</source>
        <translation>无法将截图保存到</translation>
    </message>
    <message>
        <source>Screenshot saved:</source>
        <translation>截图已保存：</translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
    <message>
        <source>Switch/search subtitles</source>
        <translation>切换/搜索字幕</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>首选项</translation>
    </message>
    <message>
        <source>Show/hide program channel list</source>
        <translation>显示/隐藏节目列表</translation>
    </message>
    <message>
        <source>live</source>
        <translation>直播</translation>
    </message>
    <message>
        <source>Search subtitles online</source>
        <translation>在线搜索字幕</translation>
    </message>
</context>
<context>
    <name>CorePlayerDemuxThread</name>
    <message>
        <source>The stream ended</source>
        <translation>流已结束</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Openning:</source>
        <translation>正在打开：</translation>
    </message>
    <message>
        <source>Failed to play:</source>
        <translation>播放失败：</translation>
    </message>
    <message>
        <source>Playing:</source>
        <translation>正在播放：</translation>
    </message>
</context>
<context>
    <name>OnScreenMessage</name>
    <message>
        <source>FPS:</source>
        <translation>帧率：</translation>
    </message>
    <message>
        <source>Elapsed:</source>
        <translation>已播放：</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>时长：</translation>
    </message>
    <message>
        <source>live</source>
        <translation>直播</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>进度：</translation>
    </message>
</context>
<context>
    <name>ProgramDock</name>
    <message>
        <source>Searching ...</source>
        <translation>搜索 ...</translation>
    </message>
    <message>
        <source>Programs</source>
        <translation>节目列表</translation>
    </message>
</context>
<context>
    <name>ProgramList</name>
    <message>
        <source>Delete %1</source>
        <translation>删除 %1</translation>
    </message>
    <message>
        <source>Rename %1</source>
        <translation>重命名 %1</translation>
    </message>
    <message>
        <source>Clear %1</source>
        <translation>清空 %1</translation>
    </message>
</context>
<context>
    <name>ProgramListModel</name>
    <message>
        <source>Favorite</source>
        <translation>收藏</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>DLNA</source>
        <translation>DLNA</translation>
    </message>
    <message>
        <source>Local Files</source>
        <translation>本地文件</translation>
    </message>
    <message>
        <source>Disk Images</source>
        <translation>光盘镜像</translation>
    </message>
    <message>
        <source>IPTV</source>
        <translation>IPTV</translation>
    </message>
</context>
<context>
    <name>ScreenSaverInhibitor</name>
    <message>
        <source>Playing a video</source>
        <translation>正在播放视频</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Media and IPTV player</source>
        <translation>媒体和 IPTV 播放器</translation>
    </message>
    <message>
        <source>Print debug messages.</source>
        <translation>输出调试信息。</translation>
    </message>
    <message>
        <source>Start in full screen.</source>
        <translation>以全屏启动。</translation>
    </message>
    <message>
        <source>Start playing at this position.</source>
        <translation>从此位置开始播放。</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Sound level from 0 to 100.</source>
        <translation>音量，0 到 100。</translation>
    </message>
    <message>
        <source>level</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Play from the beginning, not from where it was left.</source>
        <translation>从头播放，而不是从上次停止的位置播放。</translation>
    </message>
    <message>
        <source>Exit when the item ends instead of playing the next one.</source>
        <translation>节目结束时退出，而不是播放下一个。</translation>
    </message>
    <message>
        <source>Print playback statistics at exit.</source>
        <translation>退出时输出播放统计。</translation>
    </message>
    <message>
        <source>Open a new player even when one is running.</source>
        <translation>即使已有播放器在运行，也打开新的播放器。</translation>
    </message>
    <message>
        <source>Files, folders, channel lists or URLs to play.</source>
        <translation>要播放的文件、文件夹、频道列表或网址。</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos;.</source>
        <translation>请参阅“%1 --help”。</translation>
    </message>
    <message>
        <source>--start needs a number of seconds, not &apos;%1&apos;.</source>
        <translation>--start 需要秒数，而不是“%1”。</translation>
    </message>
    <message>
        <source>--volume needs a level from 0 to 100, not &apos;%1&apos;.</source>
        <translation>--volume 需要 0 到 100 的音量，而不是“%1”。</translation>
    </message>
</context>
</TS>
