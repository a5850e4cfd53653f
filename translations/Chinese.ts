<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CatchupAddress</name>
    <message>
        <source>This channel has no archive of past programmes.</source>
        <translation>此频道没有往期节目存档。</translation>
    </message>
    <message>
        <source>The channel list names an archive kind this player does not know.</source>
        <translation>频道列表指定了本播放器不认识的存档类型。</translation>
    </message>
    <message>
        <source>The channel list gives no archive address for this channel.</source>
        <translation>频道列表没有为此频道提供存档地址。</translation>
    </message>
    <message>
        <source>The channel&apos;s archive address has a part this player does not understand: %1</source>
        <translation>此频道的存档地址中有本播放器无法理解的部分：%1</translation>
    </message>
    <message>
        <source>The programme has no valid start and end time.</source>
        <translation>该节目没有有效的开始和结束时间。</translation>
    </message>
    <message>
        <source>The programme has not started yet.</source>
        <translation>该节目尚未开始。</translation>
    </message>
    <message>
        <source>The programme is older than the channel&apos;s archive keeps.</source>
        <translation>该节目早于此频道存档保留的时间。</translation>
    </message>
    <message>
        <source>The channel&apos;s address cannot be turned into an archive address.</source>
        <translation>无法从此频道的地址生成存档地址。</translation>
    </message>
</context>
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
    <message>
        <source>Now:</source>
        <translation>正在播出：</translation>
    </message>
    <message>
        <source>Next:</source>
        <translation>稍后播出：</translation>
    </message>
    <message>
        <source>Nothing to record</source>
        <translation>没有可录制的内容</translation>
    </message>
    <message>
        <source>Recording into %1</source>
        <translation>正在录制到 %1</translation>
    </message>
    <message>
        <source>Cannot record: %1</source>
        <translation>无法录制：%1</translation>
    </message>
    <message>
        <source>Recording saved: %1</source>
        <translation>录制已保存：%1</translation>
    </message>
    <message>
        <source>Recording stopped: %1</source>
        <translation>录制已停止：%1</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>已保存：%1</translation>
    </message>
    <message>
        <source>Not a live channel with a timeshift buffer</source>
        <translation>当前不是带时移缓冲的直播频道</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>回到直播</translation>
    </message>
    <message>
        <source>The oldest part of the timeshift buffer was dropped: moved on by %1 s</source>
        <translation>时移缓冲区最早的部分已被丢弃：前进了 %1 秒</translation>
    </message>
    <message>
        <source>Picture output:</source>
        <translation>画面输出：</translation>
    </message>
    <message>
        <source>raster (without OpenGL)</source>
        <translation>光栅（不使用 OpenGL）</translation>
    </message>
    <message>
        <source>OpenGL</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>The disk is full: the timeshift buffer keeps only the last %1 s</source>
        <translation>磁盘已满：时移缓冲区只保留最后 %1 秒</translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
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
    <message>
        <source>Play/Pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>字幕</translation>
    </message>
    <message>
        <source>next: %1, on/off: %2</source>
        <translation>下一个：%1，开/关：%2</translation>
    </message>
    <message>
        <source>Mute/unmute</source>
        <translation>静音/取消静音</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>节目指南</translation>
    </message>
    <message>
        <source>REC</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>LIVE</source>
        <translation>直播</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>回到直播</translation>
    </message>
</context>
<context>
    <name>CorePlayerDemuxThread</name>
    <message>
        <source>The stream ended</source>
        <translation>流已结束</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
</context>
<context>
    <name>CorePlayerTimeshift</name>
    <message>
        <source>The folder %1 cannot be made</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>No stream of the channel can be kept</source>
        <translation>无法缓存该频道的任何流</translation>
    </message>
    <message>
        <source>The timeshift buffer cannot be written: %1</source>
        <translation>无法写入时移缓冲区：%1</translation>
    </message>
    <message>
        <source>The stream sent nothing for %1 s</source>
        <translation>该流已有 %1 秒没有发送任何数据</translation>
    </message>
    <message>
        <source>The stream ended</source>
        <translation>流已结束</translation>
    </message>
</context>
<context>
    <name>EmptyWindowView</name>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open Address</source>
        <translation>打开地址</translation>
    </message>
    <message>
        <source>Add Channel List</source>
        <translation>添加频道列表</translation>
    </message>
    <message>
        <source>Press %1 for the list of keyboard commands</source>
        <translation>按 %1 查看键盘命令列表</translation>
    </message>
</context>
<context>
    <name>EpgDownloader</name>
    <message>
        <source>Guide from %1 not updated: it cannot be stored</source>
        <translation>来自 %1 的节目指南未更新：无法保存</translation>
    </message>
    <message>
        <source>Guide from %1 not updated: %2</source>
        <translation>来自 %1 的节目指南未更新：%2</translation>
    </message>
</context>
<context>
    <name>EpgUpdater</name>
    <message>
        <source>Guide file %1 is gone</source>
        <translation>节目指南文件 %1 已不存在</translation>
    </message>
    <message>
        <source>Guide not updated: %1</source>
        <translation>节目指南未更新：%1</translation>
    </message>
    <message>
        <source>Guide read in part: %1</source>
        <translation>节目指南只读取了一部分：%1</translation>
    </message>
    <message>
        <source>Guide not updated: an import is already running</source>
        <translation>节目指南未更新：已有导入正在进行</translation>
    </message>
</context>
<context>
    <name>GuideText</name>
    <message>
        <source>Now: %1 %2</source>
        <translation>正在播出：%1 %2</translation>
    </message>
    <message>
        <source>Next: %1 %2</source>
        <translation>稍后播出：%1 %2</translation>
    </message>
</context>
<context>
    <name>GuideWindow</name>
    <message>
        <source>Programme guide</source>
        <translation>节目指南</translation>
    </message>
    <message>
        <source>Filter channels</source>
        <translation>筛选频道</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>全部频道</translation>
    </message>
</context>
<context>
    <name>HttpFetcher</name>
    <message>
        <source>an unknown server</source>
        <translation>未知服务器</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 KiB</source>
        <translation>%1 KiB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>not complete after %1 s</source>
        <translation>%1 秒后仍未完成</translation>
    </message>
    <message>
        <source>nothing received for %1 s</source>
        <translation>%1 秒内未收到任何数据</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>the download could not be stored</source>
        <translation>无法保存下载的内容</translation>
    </message>
    <message>
        <source>larger than %1</source>
        <translation>超过 %1</translation>
    </message>
    <message>
        <source>more than %1 redirects</source>
        <translation>重定向超过 %1 次</translation>
    </message>
    <message>
        <source>redirected from a secure address to one that is not</source>
        <translation>从安全地址重定向到了不安全的地址</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>服务器返回 %1</translation>
    </message>
    <message>
        <source>the server answered %1 %2</source>
        <translation>服务器返回 %1 %2</translation>
    </message>
    <message>
        <source>the server refused the connection</source>
        <translation>服务器拒绝了连接</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>server %1 not found</source>
        <translation>找不到服务器 %1</translation>
    </message>
    <message>
        <source>the connection timed out</source>
        <translation>连接超时</translation>
    </message>
    <message>
        <source>no secure connection could be made</source>
        <translation>无法建立安全连接</translation>
    </message>
    <message>
        <source>the network is not available</source>
        <translation>网络不可用</translation>
    </message>
    <message>
        <source>the proxy cannot be reached</source>
        <translation>无法连接代理服务器</translation>
    </message>
    <message>
        <source>the proxy asks for a password</source>
        <translation>代理服务器要求密码</translation>
    </message>
    <message>
        <source>not an HTTP address</source>
        <translation>不是 HTTP 地址</translation>
    </message>
    <message>
        <source>the server&apos;s answer is not valid HTTP</source>
        <translation>服务器的应答不是有效的 HTTP</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>网络错误 %1</translation>
    </message>
</context>
<context>
    <name>IptvListUpdater</name>
    <message>
        <source>no channels in it</source>
        <translation>其中没有频道</translation>
    </message>
    <message>
        <source>the server sent no list</source>
        <translation>服务器没有发送列表</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>No timeshift buffer, the channel plays live only: %1</source>
        <translation>没有时移缓冲，频道只能直播播放：%1</translation>
    </message>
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
    <message>
        <source>Channel list %1 from %2 not updated: %3</source>
        <translation>来自 %2 的频道列表 %1 未更新：%3</translation>
    </message>
    <message>
        <source>The player did not end cleanly last time: nothing was resumed, and hardware decoding is off for this run.</source>
        <translation>播放器上次没有正常退出：本次未恢复播放，并在本次运行中关闭硬件解码。</translation>
    </message>
    <message>
        <source>%1 was opened with other items: open a channel list on its own to replace the channels.</source>
        <translation>%1 是与其他项目一起打开的：请单独打开频道列表以替换频道。</translation>
    </message>
    <message>
        <source>No channels in %1: the channel list is unchanged.</source>
        <translation>%1 中没有频道：频道列表保持不变。</translation>
    </message>
    <message>
        <source>Next channel</source>
        <translation>下一个频道</translation>
    </message>
    <message>
        <source>Previous channel</source>
        <translation>上一个频道</translation>
    </message>
    <message>
        <source>Channel watched before</source>
        <translation>之前观看的频道</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>频道 %1</translation>
    </message>
    <message>
        <source>There is no channel %1</source>
        <translation>没有频道 %1</translation>
    </message>
    <message>
        <source>Reading the guide in %1</source>
        <translation>正在读取 %1 中的节目指南</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>录制</translation>
    </message>
    <message>
        <source>%1 is being recorded. Stop the recording and play %2?</source>
        <translation>正在录制 %1。停止录制并播放 %2？</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>节目指南</translation>
    </message>
    <message>
        <source>%1 — %2: %3</source>
        <translation>%1 — %2：%3</translation>
    </message>
    <message>
        <source>%1 — %2 (catch-up, %3)</source>
        <translation>%1 — %2（回看，%3）</translation>
    </message>
    <message>
        <source>Rating: %1</source>
        <translation>评分：%1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>回到直播</translation>
    </message>
</context>
<context>
    <name>NotAvailable</name>
    <message>
        <source>Not available in this version</source>
        <translation>此版本中不可用</translation>
    </message>
    <message>
        <source>%1 (not available)</source>
        <translation>%1（不可用）</translation>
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
    <name>PrefDialog</name>
    <message>
        <source>Preferences</source>
        <translation>首选项</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Skin:</source>
        <translation>皮肤：</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>Screenshot path:</source>
        <translation>截图路径：</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Program navigation show seconds:</source>
        <translation>节目导航显示秒数：</translation>
    </message>
    <message>
        <source>Control panel auto hide timeout:</source>
        <translation>控制面板自动隐藏超时：</translation>
    </message>
    <message>
        <source>Enable auto upgrade</source>
        <translation>启用自动升级</translation>
    </message>
    <message>
        <source>Enable auto search subtitles from Internet</source>
        <translation>启用从互联网自动搜索字幕</translation>
    </message>
    <message>
        <source>Enable Dolby effects</source>
        <translation>启用杜比音效</translation>
    </message>
    <message>
        <source>Enable program dock auto show</source>
        <translation>启用节目栏自动显示</translation>
    </message>
    <message>
        <source>Auto play last</source>
        <translation>自动播放上次内容</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>恢复默认设置</translation>
    </message>
    <message>
        <source>Advance</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>Enable customized program list sorting LUA plugin</source>
        <translation>启用自定义节目列表排序 LUA 插件</translation>
    </message>
    <message>
        <source>Metadata scraper:</source>
        <translation>元数据抓取器：</translation>
    </message>
    <message>
        <source>Program sorting plugin:</source>
        <translation>节目排序插件：</translation>
    </message>
    <message>
        <source>IPTV</source>
        <translation>IPTV</translation>
    </message>
    <message>
        <source>Enable auto download IPTV program list</source>
        <translation>启用自动下载 IPTV 节目列表</translation>
    </message>
    <message>
        <source>IPTV Program List URL:</source>
        <translation>IPTV 节目列表地址：</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>OSD</source>
        <translation>屏幕显示</translation>
    </message>
    <message>
        <source>Enable OSD</source>
        <translation>启用屏幕显示</translation>
    </message>
    <message>
        <source>Information timeout seconds:</source>
        <translation>信息显示超时秒数：</translation>
    </message>
    <message>
        <source>Playing status timeout seconds:</source>
        <translation>播放状态显示超时秒数：</translation>
    </message>
    <message>
        <source>Left X:</source>
        <translation>左边距 X：</translation>
    </message>
    <message>
        <source>Top Y:</source>
        <translation>上边距 Y：</translation>
    </message>
    <message>
        <source>Font size:</source>
        <translation>字体大小：</translation>
    </message>
    <message>
        <source>Line margin:</source>
        <translation>行间距：</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>Supported audio codecs:</source>
        <translation>支持的音频编解码器：</translation>
    </message>
    <message>
        <source>Convert original multiple channels to stereo channels</source>
        <translation>将原始多声道转换为立体声</translation>
    </message>
    <message>
        <source>Initial volume:</source>
        <translation>初始音量：</translation>
    </message>
    <message>
        <source>(When no sound please try this option.)</source>
        <translation>（没有声音时请尝试此选项。）</translation>
    </message>
    <message>
        <source>Convert original sample rate to:</source>
        <translation>将原始采样率转换为：</translation>
    </message>
    <message>
        <source>Convert original sample bits to:</source>
        <translation>将原始采样位数转换为：</translation>
    </message>
    <message>
        <source>Take effect after software reboot when change audio device</source>
        <translation>更换音频设备后重启软件生效</translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation>音频输出设备：</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Enable hardware acceleration</source>
        <translation>启用硬件加速</translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation>硬件加速设备：</translation>
    </message>
    <message>
        <source>Supported video codecs:</source>
        <translation>支持的视频编解码器：</translation>
    </message>
    <message>
        <source>Renderer</source>
        <translation>渲染器</translation>
    </message>
    <message>
        <source>Detected Render Hardware:</source>
        <translation>检测到的渲染硬件：</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>字幕</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>Reset shortcuts</source>
        <translation>重置快捷键</translation>
    </message>
    <message>
        <source>License</source>
        <translation>许可证</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Default audio output device</source>
        <translation>默认音频输出设备</translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation>主页：</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Build:</source>
        <translation>构建：</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>日期：</translation>
    </message>
    <message>
        <source>Config Path:</source>
        <translation>配置路径：</translation>
    </message>
    <message>
        <source>vendor</source>
        <translation>厂商</translation>
    </message>
    <message>
        <source>model</source>
        <translation>型号</translation>
    </message>
    <message>
        <source>version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>shader version</source>
        <translation>着色器版本</translation>
    </message>
    <message>
        <source>IPTV Program List URL</source>
        <translation>IPTV 节目列表地址</translation>
    </message>
    <message>
        <source>Only http:// and https:// addresses can be added.</source>
        <translation>只能添加 http:// 和 https:// 地址。</translation>
    </message>
    <message>
        <source>This address is already in the list.</source>
        <translation>该地址已在列表中。</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>打开目录</translation>
    </message>
    <message>
        <source>Erase all your settings and return to the defaults?</source>
        <translation>清除您的所有设置并恢复默认值？</translation>
    </message>
    <message>
        <source>Quit program</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>Switch subtitle stream</source>
        <translation>切换字幕流</translation>
    </message>
    <message>
        <source>Toggle monochrome/coloration</source>
        <translation>切换黑白/彩色</translation>
    </message>
    <message>
        <source>Search subtitle online</source>
        <translation>在线搜索字幕</translation>
    </message>
    <message>
        <source>Seek Chapter Backward</source>
        <translation>跳到上一章节</translation>
    </message>
    <message>
        <source>Switch video stream</source>
        <translation>切换视频流</translation>
    </message>
    <message>
        <source>Switch program stream</source>
        <translation>切换节目流</translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation>开启/关闭字幕</translation>
    </message>
    <message>
        <source>Take screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Quit full screen</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Toggle full/normal screen</source>
        <translation>切换全屏/普通窗口</translation>
    </message>
    <message>
        <source>Show control widget</source>
        <translation>显示控制栏</translation>
    </message>
    <message>
        <source>Switch audio stream</source>
        <translation>切换音频流</translation>
    </message>
    <message>
        <source>Seek chapter forward</source>
        <translation>跳到下一章节</translation>
    </message>
    <message>
        <source>Decrease audio volume</source>
        <translation>减小音量</translation>
    </message>
    <message>
        <source>Increase audio volume</source>
        <translation>增大音量</translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Seek forward</source>
        <translation>快进</translation>
    </message>
    <message>
        <source>Seek backward</source>
        <translation>快退</translation>
    </message>
    <message>
        <source>Toggle favorite</source>
        <translation>切换收藏</translation>
    </message>
    <message>
        <source>Toggle audio channels</source>
        <translation>切换声道</translation>
    </message>
    <message>
        <source>Toggle video aspection</source>
        <translation>切换视频宽高比</translation>
    </message>
    <message>
        <source>Unknown shortcut</source>
        <translation>未知快捷键</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>%1 is already the shortcut of &quot;%2&quot;.</source>
        <translation>%1 已是“%2”的快捷键。</translation>
    </message>
    <message>
        <source>Check interval (minutes) :</source>
        <translation>检查间隔（分钟）：</translation>
    </message>
    <message>
        <source>Favorites and channels: no limit</source>
        <translation>收藏和频道：无数量限制</translation>
    </message>
    <message>
        <source>History: the latest %1 entries</source>
        <translation>历史记录：最近的 %1 项</translation>
    </message>
    <message>
        <source>Local files: the latest %1 entries</source>
        <translation>本地文件：最近的 %1 项</translation>
    </message>
    <message>
        <source>Disk images: the latest %1 entries</source>
        <translation>光盘镜像：最近的 %1 项</translation>
    </message>
    <message>
        <source>Channel banner seconds (0: none):</source>
        <translation>频道横幅显示秒数（0：不显示）：</translation>
    </message>
    <message>
        <source>Next channel</source>
        <translation>下一个频道</translation>
    </message>
    <message>
        <source>Next channel (second key)</source>
        <translation>下一个频道（第二个按键）</translation>
    </message>
    <message>
        <source>Previous channel</source>
        <translation>上一个频道</translation>
    </message>
    <message>
        <source>Previous channel (second key)</source>
        <translation>上一个频道（第二个按键）</translation>
    </message>
    <message>
        <source>Back to the channel watched before</source>
        <translation>返回之前观看的频道</translation>
    </message>
    <message>
        <source>Character set of subtitle files:</source>
        <translation>字幕文件的字符集：</translation>
    </message>
    <message>
        <source>Automatic recognises Unicode, Chinese, Western, Central European and Cyrillic files. Choose another character set when the text of a subtitle file shows wrong characters; it applies to the next file read.</source>
        <translation>“自动”可识别 Unicode、中文、西欧、中欧和西里尔文文件。字幕文件的文字显示为错误字符时，请选择其他字符集；它从下一个读取的文件起生效。</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Unicode (UTF-8)</source>
        <translation>Unicode (UTF-8)</translation>
    </message>
    <message>
        <source>Western European (Windows-1252)</source>
        <translation>西欧语言 (Windows-1252)</translation>
    </message>
    <message>
        <source>Central European (Windows-1250)</source>
        <translation>中欧语言 (Windows-1250)</translation>
    </message>
    <message>
        <source>Central European (ISO-8859-2)</source>
        <translation>中欧语言 (ISO-8859-2)</translation>
    </message>
    <message>
        <source>Cyrillic (Windows-1251)</source>
        <translation>西里尔文 (Windows-1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>西里尔文 (KOI8-R)</translation>
    </message>
    <message>
        <source>Greek (Windows-1253)</source>
        <translation>希腊语 (Windows-1253)</translation>
    </message>
    <message>
        <source>Turkish (Windows-1254)</source>
        <translation>土耳其语 (Windows-1254)</translation>
    </message>
    <message>
        <source>Hebrew (Windows-1255)</source>
        <translation>希伯来语 (Windows-1255)</translation>
    </message>
    <message>
        <source>Arabic (Windows-1256)</source>
        <translation>阿拉伯语 (Windows-1256)</translation>
    </message>
    <message>
        <source>Baltic (Windows-1257)</source>
        <translation>波罗的海语言 (Windows-1257)</translation>
    </message>
    <message>
        <source>Chinese Simplified (GBK)</source>
        <translation>简体中文 (GBK)</translation>
    </message>
    <message>
        <source>Chinese Traditional (Big5)</source>
        <translation>繁体中文 (Big5)</translation>
    </message>
    <message>
        <source>Japanese (Shift_JIS)</source>
        <translation>日语 (Shift_JIS)</translation>
    </message>
    <message>
        <source>Korean (EUC-KR)</source>
        <translation>韩语 (EUC-KR)</translation>
    </message>
    <message>
        <source>Programme guide URL:</source>
        <translation>节目指南地址：</translation>
    </message>
    <message>
        <source>Set guide of selected list</source>
        <translation>设置所选列表的节目指南</translation>
    </message>
    <message>
        <source>Programme guide URL</source>
        <translation>节目指南地址</translation>
    </message>
    <message>
        <source>Choose the list whose guide this is.</source>
        <translation>请选择此节目指南所属的列表。</translation>
    </message>
    <message>
        <source>Start/stop recording</source>
        <translation>开始/停止录制</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>节目指南</translation>
    </message>
    <message>
        <source>Back to live (timeshift)</source>
        <translation>回到直播（时移）</translation>
    </message>
    <message>
        <source>Picture output (from the next start):</source>
        <translation>画面输出（下次启动时生效）：</translation>
    </message>
    <message>
        <source>OpenGL</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>Raster (without OpenGL)</source>
        <translation>光栅（不使用 OpenGL）</translation>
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
    <message>
        <source>Guide: %1 of %2 read, %3 programmes</source>
        <translation>节目指南：已读取 %1 / %2，%3 个节目</translation>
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
    <message>
        <source>Stop recording</source>
        <translation>停止录制</translation>
    </message>
    <message>
        <source>Record what plays</source>
        <translation>录制正在播放的内容</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>节目指南</translation>
    </message>
    <message>
        <source>Refresh account %1</source>
        <translation>刷新账户 %1</translation>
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
    <message>
        <source>Live</source>
        <translation>直播</translation>
    </message>
    <message>
        <source>Films</source>
        <translation>电影</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>剧集</translation>
    </message>
    <message>
        <source>Season %1</source>
        <translation>第 %1 季</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Year: %1</source>
        <translation>年份：%1</translation>
    </message>
    <message>
        <source>Rating: %1</source>
        <translation>评分：%1</translation>
    </message>
    <message>
        <source>Episode %1</source>
        <translation>第 %1 集</translation>
    </message>
    <message>
        <source>%1 (loading...)</source>
        <translation>%1（加载中…）</translation>
    </message>
</context>
<context>
    <name>ProviderAccountFeed</name>
    <message>
        <source>The password of account %1 was not found: edit the account in the preferences.</source>
        <translation>未找到账户 %1 的密码：请在首选项中编辑该账户。</translation>
    </message>
    <message>
        <source>The films could not be fetched: %1</source>
        <translation>无法获取电影：%1</translation>
    </message>
    <message>
        <source>The episodes could not be fetched: %1</source>
        <translation>无法获取剧集：%1</translation>
    </message>
    <message>
        <source>Account %1 not refreshed: %2</source>
        <translation>账户 %1 未刷新：%2</translation>
    </message>
</context>
<context>
    <name>ProviderAccountStore</name>
    <message>
        <source>The password could not be kept: no secret store answered, and the file %1 could not be written.</source>
        <translation>无法保存密码：没有密钥库应答，且无法写入文件 %1。</translation>
    </message>
</context>
<context>
    <name>ProviderAccountsPanel</name>
    <message>
        <source>Edit…</source>
        <translation>编辑…</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>服务器</translation>
    </message>
    <message>
        <source>User</source>
        <translation>用户</translation>
    </message>
    <message>
        <source>Password kept in</source>
        <translation>密码保存于</translation>
    </message>
    <message>
        <source>Add account…</source>
        <translation>添加账户…</translation>
    </message>
    <message>
        <source>Provider accounts (server, user name and password):</source>
        <translation>提供商账户（服务器、用户名和密码）：</translation>
    </message>
    <message>
        <source>The account&apos;s channels, films and series are being fetched again.</source>
        <translation>正在重新获取该账户的频道、电影和剧集。</translation>
    </message>
    <message>
        <source>The account&apos;s password is not kept: edit the account and type it again.</source>
        <translation>未保存该账户的密码：请编辑账户并重新输入密码。</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>active until %1</source>
        <translation>有效期至 %1</translation>
    </message>
    <message>
        <source>active, without an expiry date</source>
        <translation>有效，无到期日期</translation>
    </message>
    <message>
        <source>%1: %2; %3 of %4 connections in use.</source>
        <translation>%1：%2；已使用 %3/%4 个连接。</translation>
    </message>
    <message>
        <source>a file only you can read (no secret store answered)</source>
        <translation>仅您可读的文件（没有密钥库应答）</translation>
    </message>
    <message>
        <source>the desktop&apos;s secret store</source>
        <translation>桌面密钥库</translation>
    </message>
    <message>
        <source>Logging in…</source>
        <translation>正在登录…</translation>
    </message>
    <message>
        <source>Add account</source>
        <translation>添加账户</translation>
    </message>
    <message>
        <source>Edit account</source>
        <translation>编辑账户</translation>
    </message>
    <message>
        <source>(unchanged)</source>
        <translation>（不变）</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>服务器：</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>The server must be an http:// or https:// address, with its port if it has one.</source>
        <translation>服务器必须是 http:// 或 https:// 地址，如有端口请一并填写。</translation>
    </message>
    <message>
        <source>The user name is missing.</source>
        <translation>缺少用户名。</translation>
    </message>
    <message>
        <source>The password is missing.</source>
        <translation>缺少密码。</translation>
    </message>
</context>
<context>
    <name>ProviderApi</name>
    <message>
        <source>The server&apos;s answer is not readable (%1 at byte %2).</source>
        <translation>服务器的应答无法读取（第 %2 字节处：%1）。</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a list.</source>
        <translation>服务器的应答不是列表。</translation>
    </message>
    <message>
        <source>The server answered, but not as an IPTV provider&apos;s player API does.</source>
        <translation>服务器有应答，但不是 IPTV 提供商的播放器 API 的应答。</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a series.</source>
        <translation>服务器的应答不是剧集。</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a film.</source>
        <translation>服务器的应答不是电影。</translation>
    </message>
</context>
<context>
    <name>ProviderClient</name>
    <message>
        <source>The server does not know this user name and password.</source>
        <translation>服务器不认识此用户名和密码。</translation>
    </message>
    <message>
        <source>The account expired on %1.</source>
        <translation>该账户已于 %1 过期。</translation>
    </message>
    <message>
        <source>The account has expired.</source>
        <translation>该账户已过期。</translation>
    </message>
    <message>
        <source>The account is not active (the server says &quot;%1&quot;).</source>
        <translation>该账户未激活（服务器称“%1”）。</translation>
    </message>
    <message>
        <source>The server answered, but it is not an IPTV provider&apos;s player API.</source>
        <translation>服务器有应答，但它不是 IPTV 提供商的播放器 API。</translation>
    </message>
    <message>
        <source>The server did not answer.</source>
        <translation>服务器没有应答。</translation>
    </message>
    <message>
        <source>The server did not answer: %1</source>
        <translation>服务器没有应答：%1</translation>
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
    <name>ShortcutListDialog</name>
    <message>
        <source>Open File…</source>
        <translation>打开文件…</translation>
    </message>
    <message>
        <source>Open Address…</source>
        <translation>打开地址…</translation>
    </message>
    <message>
        <source>Open Folder…</source>
        <translation>打开文件夹…</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>Search commands and keys</source>
        <translation>搜索命令和按键</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Keys are changed in Preferences, on the Shortcuts tab.</source>
        <translation>按键可在首选项的“快捷键”页中更改。</translation>
    </message>
</context>
<context>
    <name>TrackMenu</name>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Load subtitle file…</source>
        <translation>加载字幕文件…</translation>
    </message>
    <message>
        <source>Load subtitle file</source>
        <translation>加载字幕文件</translation>
    </message>
    <message>
        <source>Subtitles (*.srt *.ass *.ssa *.vtt *.sub *.idx *.sup);;All files (*)</source>
        <translation>字幕 (*.srt *.ass *.ssa *.vtt *.sub *.idx *.sup);;所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>WindowCommands</name>
    <message>
        <source>Open File…</source>
        <translation>打开文件…</translation>
    </message>
    <message>
        <source>Open Address…</source>
        <translation>打开地址…</translation>
    </message>
    <message>
        <source>Open Folder…</source>
        <translation>打开文件夹…</translation>
    </message>
    <message>
        <source>Add Channel List…</source>
        <translation>添加频道列表…</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>键盘快捷键</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Programme list</source>
        <translation>节目列表</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>首选项…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>原始</translation>
    </message>
    <message>
        <source>Crop to 4:3</source>
        <translation>裁剪为 4:3</translation>
    </message>
    <message>
        <source>Channel list not loaded: %1</source>
        <translation>频道列表未加载：%1</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>最近播放</translation>
    </message>
    <message>
        <source>Audio track</source>
        <translation>音轨</translation>
    </message>
    <message>
        <source>Subtitle track</source>
        <translation>字幕轨</translation>
    </message>
    <message>
        <source>Video track</source>
        <translation>视频轨</translation>
    </message>
    <message>
        <source>Aspect ratio</source>
        <translation>宽高比</translation>
    </message>
    <message>
        <source>Media and channel lists (%1)</source>
        <translation>媒体和频道列表 (%1)</translation>
    </message>
    <message>
        <source>Media files (%1)</source>
        <translation>媒体文件 (%1)</translation>
    </message>
    <message>
        <source>Disc images (%1)</source>
        <translation>光盘映像 (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>Channel lists (%1)</source>
        <translation>频道列表 (%1)</translation>
    </message>
    <message>
        <source>(nothing played yet)</source>
        <translation>（尚未播放任何内容）</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>Add Channel List</source>
        <translation>添加频道列表</translation>
    </message>
    <message>
        <source>Open Address</source>
        <translation>打开地址</translation>
    </message>
    <message>
        <source>Address of a stream or a channel list (headers after &quot;|&quot;, e.g. |User-Agent=…):</source>
        <translation>流或频道列表的地址（“|”之后为请求头，例如 |User-Agent=…）：</translation>
    </message>
    <message>
        <source>This address cannot be opened.</source>
        <translation>无法打开此地址。</translation>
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
    <message>
        <source>Draw pictures with OpenGL, without it (raster), or choose by the machine (auto).</source>
        <translation>用 OpenGL 绘制画面，或不用 OpenGL（raster），或按机器自动选择（auto）。</translation>
    </message>
    <message>
        <source>--vo needs auto, opengl or raster, not &apos;%1&apos;.</source>
        <translation>--vo 需要 auto、opengl 或 raster，而不是“%1”。</translation>
    </message>
</context>
</TS>
