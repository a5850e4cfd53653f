<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>ControlHelperInternal</name>
    <message>
        <source>channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stereo channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle audio stereo channels: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle video aspection: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconfigure audio stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconfigure video stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seeking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle chapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Stream:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Stereo Channels:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Stream:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Aspection:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitle Stream:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware acceleration:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
    <message>
        <source>Switch/search subtitles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show/hide program channel list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search subtitles online</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CorePlayerDemuxThread</name>
    <message>
        <source>The stream ended</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IptvListUpdater</name>
    <message>
        <source>cannot write a scratch file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no channels in it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>larger than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer within %1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP status %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Openning:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to play:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel list %1 not updated: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OnScreenMessage</name>
    <message>
        <source>FPS:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elapsed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrefDialog</name>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skin:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program navigation show seconds:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control panel auto hide timeout:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto search subtitles from Internet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Dolby effects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable program dock auto show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto play last</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable customized program list sorting LUA plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Metadata scraper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program sorting plugin:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPTV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable auto download IPTV program list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check interval (seconds) :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPTV Program List URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OSD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable OSD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information timeout seconds:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing status timeout seconds:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left X:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Y:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line margin:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Supported audio codecs:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert original multiple channels to stereo channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initial volume:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(When no sound please try this option.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert original sample rate to:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert original sample bits to:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take effect after software reboot when change audio device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable hardware acceleration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Supported video codecs:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renderer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detected Render Hardware:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>License</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default audio output device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Build:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config Path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program list length limit:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vendor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>shader version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPTV Program List URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only http:// and https:// addresses can be added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This address is already in the list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase all your settings and return to the defaults?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch subtitle stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle monochrome/coloration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search subtitle online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seek Chapter Backward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch video stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch program stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit full screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle full/normal screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show control widget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch audio stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seek chapter forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decrease audio volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Increase audio volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seek forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seek backward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle favorite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle audio channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle video aspection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is already the shortcut of &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgramDock</name>
    <message>
        <source>Searching ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Programs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgramList</name>
    <message>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgramListModel</name>
    <message>
        <source>Favorite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DLNA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPTV</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
