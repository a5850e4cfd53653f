<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ControlHelperInternal</name>
    <message>
        <source>channels</source>
        <translation>Kanäle</translation>
    </message>
    <message>
        <source>stereo channels</source>
        <translation>Stereokanäle</translation>
    </message>
    <message>
        <source>default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Toggle audio stereo channels: </source>
        <translation>Stereokanäle umschalten: </translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation>Wiedergabe/Pause umschalten</translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation>Untertitel ein-/ausschalten</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Cycle program</source>
        <translation>Programm wechseln</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Video:</source>
        <translation>Video:</translation>
    </message>
    <message>
        <source>Subtitle:</source>
        <translation>Untertitel:</translation>
    </message>
    <message>
        <source>Cycle audio</source>
        <translation>Tonspur wechseln</translation>
    </message>
    <message>
        <source>Cycle video</source>
        <translation>Videospur wechseln</translation>
    </message>
    <message>
        <source>Cycle subtitle</source>
        <translation>Untertitel wechseln</translation>
    </message>
    <message>
        <source>Toggle video aspection: </source>
        <translation>Seitenverhältnis umschalten: </translation>
    </message>
    <message>
        <source>Reconfigure audio stream</source>
        <translation>Audiostrom neu einrichten</translation>
    </message>
    <message>
        <source>Reconfigure video stream</source>
        <translation>Videostrom neu einrichten</translation>
    </message>
    <message>
        <source>Seeking</source>
        <translation>Springe zur Position</translation>
    </message>
    <message>
        <source>Cycle chapter</source>
        <translation>Kapitel wechseln</translation>
    </message>
    <message>
        <source>Program information</source>
        <translation>Programminformationen</translation>
    </message>
    <message>
        <source>Audio Stream:</source>
        <translation>Tonspur:</translation>
    </message>
    <message>
        <source>Audio Stereo Channels:</source>
        <translation>Tonkanäle:</translation>
    </message>
    <message>
        <source>Video Stream:</source>
        <translation>Videospur:</translation>
    </message>
    <message>
        <source>Video Aspection:</source>
        <translation>Seitenverhältnis:</translation>
    </message>
    <message>
        <source>Video Size:</source>
        <translation>Videogröße:</translation>
    </message>
    <message>
        <source>Subtitle Stream:</source>
        <translation>Untertitelspur:</translation>
    </message>
    <message>
        <source>Hardware acceleration:</source>
        <translation>Hardwarebeschleunigung:</translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation>Gerät für Hardwarebeschleunigung:</translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation>Audioausgabegerät:</translation>
    </message>
    <message>
        <source>Sound off</source>
        <translation>Ton aus</translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation>Ton an</translation>
    </message>
    <message>
        <source>Show control bar</source>
        <translation>Steuerleiste anzeigen</translation>
    </message>
    <message>
        <source>Nothing to add to the favorites</source>
        <translation>Nichts für die Favoriten</translation>
    </message>
    <message>
        <source>Added to favorites:</source>
        <translation>Zu den Favoriten hinzugefügt:</translation>
    </message>
    <message>
        <source>Removed from favorites:</source>
        <translation>Aus den Favoriten entfernt:</translation>
    </message>
    <message>
        <source>No picture to save</source>
        <translation>Kein Bild zum Speichern</translation>
    </message>
    <message>
        <source>Cannot save the screenshot in</source>
        <translation>Bildschirmfoto kann nicht gespeichert werden in</translation>
    </message>
    <message>
        <source>Screenshot saved:</source>
        <translation>Bildschirmfoto gespeichert:</translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
    <message>
        <source>Switch/search subtitles</source>
        <translation>Untertitel wechseln/suchen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Show/hide program channel list</source>
        <translation>Programmliste ein-/ausblenden</translation>
    </message>
    <message>
        <source>live</source>
        <translation>live</translation>
    </message>
    <message>
        <source>Search subtitles online</source>
        <translation>Untertitel online suchen</translation>
    </message>
</context>
<context>
    <name>CorePlayerDemuxThread</name>
    <message>
        <source>The stream ended</source>
        <translation>Der Stream ist zu Ende</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Openning:</source>
        <translation>Wird geöffnet:</translation>
    </message>
    <message>
        <source>Failed to play:</source>
        <translation>Wiedergabe fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Playing:</source>
        <translation>Wiedergabe:</translation>
    </message>
</context>
<context>
    <name>OnScreenMessage</name>
    <message>
        <source>FPS:</source>
        <translation>Bilder/s:</translation>
    </message>
    <message>
        <source>Elapsed:</source>
        <translation>Verstrichen:</translation>
    </message>
    <message>
        <source>Duration:</source>
        <translation>Dauer:</translation>
    </message>
    <message>
        <source>live</source>
        <translation>live</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
</context>
<context>
    <name>ProgramDock</name>
    <message>
        <source>Searching ...</source>
        <translation>Suchen ...</translation>
    </message>
    <message>
        <source>Programs</source>
        <translation>Programme</translation>
    </message>
</context>
<context>
    <name>ProgramList</name>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
    <message>
        <source>Rename %1</source>
        <translation>%1 umbenennen</translation>
    </message>
    <message>
        <source>Clear %1</source>
        <translation>%1 leeren</translation>
    </message>
</context>
<context>
    <name>ProgramListModel</name>
    <message>
        <source>Favorite</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>DLNA</source>
        <translation>DLNA</translation>
    </message>
    <message>
        <source>Local Files</source>
        <translation>Lokale Dateien</translation>
    </message>
    <message>
        <source>Disk Images</source>
        <translation>Datenträgerabbilder</translation>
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
        <translation>Ein Video wird abgespielt</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Media and IPTV player</source>
        <translation>Medien- und IPTV-Wiedergabe</translation>
    </message>
    <message>
        <source>Print debug messages.</source>
        <translation>Debug-Meldungen ausgeben.</translation>
    </message>
    <message>
        <source>Start in full screen.</source>
        <translation>Im Vollbild starten.</translation>
    </message>
    <message>
        <source>Start playing at this position.</source>
        <translation>Die Wiedergabe an dieser Stelle beginnen.</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Sound level from 0 to 100.</source>
        <translation>Lautstärke von 0 bis 100.</translation>
    </message>
    <message>
        <source>level</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Play from the beginning, not from where it was left.</source>
        <translation>Von vorn abspielen, nicht ab der zuletzt erreichten Stelle.</translation>
    </message>
    <message>
        <source>Exit when the item ends instead of playing the next one.</source>
        <translation>Am Ende des Titels beenden, statt den nächsten abzuspielen.</translation>
    </message>
    <message>
        <source>Print playback statistics at exit.</source>
        <translation>Beim Beenden eine Wiedergabestatistik ausgeben.</translation>
    </message>
    <message>
        <source>Open a new player even when one is running.</source>
        <translation>Einen neuen Player öffnen, auch wenn schon einer läuft.</translation>
    </message>
    <message>
        <source>Files, folders, channel lists or URLs to play.</source>
        <translation>Abzuspielende Dateien, Ordner, Senderlisten oder URLs.</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos;.</source>
        <translation>Siehe &apos;%1 --help&apos;.</translation>
    </message>
    <message>
        <source>--start needs a number of seconds, not &apos;%1&apos;.</source>
        <translation>--start braucht eine Anzahl Sekunden, nicht &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--volume needs a level from 0 to 100, not &apos;%1&apos;.</source>
        <translation>--volume braucht eine Stufe von 0 bis 100, nicht &apos;%1&apos;.</translation>
    </message>
</context>
</TS>
