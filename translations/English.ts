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
