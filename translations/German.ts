<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CatchupAddress</name>
    <message>
        <source>This channel has no archive of past programmes.</source>
        <translation>Dieser Sender hat kein Archiv vergangener Sendungen.</translation>
    </message>
    <message>
        <source>The channel list names an archive kind this player does not know.</source>
        <translation>Die Senderliste nennt eine Archivart, die dieser Player nicht kennt.</translation>
    </message>
    <message>
        <source>The channel list gives no archive address for this channel.</source>
        <translation>Die Senderliste gibt für diesen Sender keine Archivadresse an.</translation>
    </message>
    <message>
        <source>The channel&apos;s archive address has a part this player does not understand: %1</source>
        <translation>Die Archivadresse des Senders enthält einen Teil, den dieser Player nicht versteht: %1</translation>
    </message>
    <message>
        <source>The programme has no valid start and end time.</source>
        <translation>Die Sendung hat keine gültige Anfangs- und Endzeit.</translation>
    </message>
    <message>
        <source>The programme has not started yet.</source>
        <translation>Die Sendung hat noch nicht begonnen.</translation>
    </message>
    <message>
        <source>The programme is older than the channel&apos;s archive keeps.</source>
        <translation>Die Sendung ist älter, als das Archiv des Senders reicht.</translation>
    </message>
    <message>
        <source>The channel&apos;s address cannot be turned into an archive address.</source>
        <translation>Aus der Adresse des Senders lässt sich keine Archivadresse bilden.</translation>
    </message>
</context>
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
    <message>
        <source>Now:</source>
        <translation>Jetzt:</translation>
    </message>
    <message>
        <source>Next:</source>
        <translation>Danach:</translation>
    </message>
    <message>
        <source>Nothing to record</source>
        <translation>Nichts zum Aufnehmen</translation>
    </message>
    <message>
        <source>Recording into %1</source>
        <translation>Aufnahme in %1</translation>
    </message>
    <message>
        <source>Cannot record: %1</source>
        <translation>Aufnahme nicht möglich: %1</translation>
    </message>
    <message>
        <source>Recording saved: %1</source>
        <translation>Aufnahme gespeichert: %1</translation>
    </message>
    <message>
        <source>Recording stopped: %1</source>
        <translation>Aufnahme beendet: %1</translation>
    </message>
    <message>
        <source>Saved: %1</source>
        <translation>Gespeichert: %1</translation>
    </message>
    <message>
        <source>Not a live channel with a timeshift buffer</source>
        <translation>Kein Live-Sender mit Timeshift-Puffer</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>Zurück zu live</translation>
    </message>
    <message>
        <source>The oldest part of the timeshift buffer was dropped: moved on by %1 s</source>
        <translation>Der älteste Teil des Timeshift-Puffers wurde verworfen: %1 s weiter</translation>
    </message>
    <message>
        <source>Picture output:</source>
        <translation>Bildausgabe:</translation>
    </message>
    <message>
        <source>raster (without OpenGL)</source>
        <translation>Raster (ohne OpenGL)</translation>
    </message>
    <message>
        <source>OpenGL</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>The disk is full: the timeshift buffer keeps only the last %1 s</source>
        <translation>Der Datenträger ist voll: der Timeshift-Puffer behält nur die letzten %1 s</translation>
    </message>
</context>
<context>
    <name>ControlWidget</name>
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
    <message>
        <source>Play/Pause</source>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>next: %1, on/off: %2</source>
        <translation>nächster: %1, ein/aus: %2</translation>
    </message>
    <message>
        <source>Mute/unmute</source>
        <translation>Stumm schalten/Ton an</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>Programmführer</translation>
    </message>
    <message>
        <source>REC</source>
        <translation>AUFN</translation>
    </message>
    <message>
        <source>LIVE</source>
        <translation>LIVE</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>Zurück zu live</translation>
    </message>
</context>
<context>
    <name>CorePlayerDemuxThread</name>
    <message>
        <source>The stream ended</source>
        <translation>Der Stream ist zu Ende</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>CorePlayerTimeshift</name>
    <message>
        <source>The folder %1 cannot be made</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>No stream of the channel can be kept</source>
        <translation>Kein Stream des Senders kann gepuffert werden</translation>
    </message>
    <message>
        <source>The timeshift buffer cannot be written: %1</source>
        <translation>Der Timeshift-Puffer kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The stream sent nothing for %1 s</source>
        <translation>Der Stream hat %1 s lang nichts gesendet</translation>
    </message>
    <message>
        <source>The stream ended</source>
        <translation>Der Stream ist zu Ende</translation>
    </message>
</context>
<context>
    <name>EmptyWindowView</name>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open Address</source>
        <translation>Adresse öffnen</translation>
    </message>
    <message>
        <source>Add Channel List</source>
        <translation>Senderliste hinzufügen</translation>
    </message>
    <message>
        <source>Press %1 for the list of keyboard commands</source>
        <translation>Drücken Sie %1 für die Liste der Tastaturbefehle</translation>
    </message>
</context>
<context>
    <name>EpgDownloader</name>
    <message>
        <source>Guide from %1 not updated: it cannot be stored</source>
        <translation>Programmführer von %1 nicht aktualisiert: er kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Guide from %1 not updated: %2</source>
        <translation>Programmführer von %1 nicht aktualisiert: %2</translation>
    </message>
</context>
<context>
    <name>EpgUpdater</name>
    <message>
        <source>Guide file %1 is gone</source>
        <translation>Programmführer-Datei %1 ist nicht mehr da</translation>
    </message>
    <message>
        <source>Guide not updated: %1</source>
        <translation>Programmführer nicht aktualisiert: %1</translation>
    </message>
    <message>
        <source>Guide read in part: %1</source>
        <translation>Programmführer nur teilweise gelesen: %1</translation>
    </message>
    <message>
        <source>Guide not updated: an import is already running</source>
        <translation>Programmführer nicht aktualisiert: ein Import läuft bereits</translation>
    </message>
</context>
<context>
    <name>GuideText</name>
    <message>
        <source>Now: %1 %2</source>
        <translation>Jetzt: %1 %2</translation>
    </message>
    <message>
        <source>Next: %1 %2</source>
        <translation>Danach: %1 %2</translation>
    </message>
</context>
<context>
    <name>GuideWindow</name>
    <message>
        <source>Programme guide</source>
        <translation>Programmführer</translation>
    </message>
    <message>
        <source>Filter channels</source>
        <translation>Sender filtern</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>Alle Sender</translation>
    </message>
</context>
<context>
    <name>HttpFetcher</name>
    <message>
        <source>an unknown server</source>
        <translation>einem unbekannten Server</translation>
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
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>not complete after %1 s</source>
        <translation>nach %1 s nicht vollständig</translation>
    </message>
    <message>
        <source>nothing received for %1 s</source>
        <translation>%1 s lang nichts empfangen</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>the download could not be stored</source>
        <translation>der Download konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>larger than %1</source>
        <translation>größer als %1</translation>
    </message>
    <message>
        <source>more than %1 redirects</source>
        <translation>mehr als %1 Weiterleitungen</translation>
    </message>
    <message>
        <source>redirected from a secure address to one that is not</source>
        <translation>von einer sicheren Adresse auf eine unsichere weitergeleitet</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>der Server antwortete %1</translation>
    </message>
    <message>
        <source>the server answered %1 %2</source>
        <translation>der Server antwortete %1 %2</translation>
    </message>
    <message>
        <source>the server refused the connection</source>
        <translation>der Server hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>der Server hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>server %1 not found</source>
        <translation>Server %1 nicht gefunden</translation>
    </message>
    <message>
        <source>the connection timed out</source>
        <translation>Zeitüberschreitung der Verbindung</translation>
    </message>
    <message>
        <source>no secure connection could be made</source>
        <translation>keine sichere Verbindung möglich</translation>
    </message>
    <message>
        <source>the network is not available</source>
        <translation>das Netzwerk ist nicht verfügbar</translation>
    </message>
    <message>
        <source>the proxy cannot be reached</source>
        <translation>der Proxy ist nicht erreichbar</translation>
    </message>
    <message>
        <source>the proxy asks for a password</source>
        <translation>der Proxy verlangt ein Passwort</translation>
    </message>
    <message>
        <source>not an HTTP address</source>
        <translation>keine HTTP-Adresse</translation>
    </message>
    <message>
        <source>the server&apos;s answer is not valid HTTP</source>
        <translation>die Antwort des Servers ist kein gültiges HTTP</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>Netzwerkfehler %1</translation>
    </message>
</context>
<context>
    <name>IptvListUpdater</name>
    <message>
        <source>no channels in it</source>
        <translation>sie enthält keine Sender</translation>
    </message>
    <message>
        <source>the server sent no list</source>
        <translation>der Server hat keine Liste gesendet</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>No timeshift buffer, the channel plays live only: %1</source>
        <translation>Kein Timeshift-Puffer, der Sender läuft nur live: %1</translation>
    </message>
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
    <message>
        <source>Channel list %1 from %2 not updated: %3</source>
        <translation>Senderliste %1 von %2 nicht aktualisiert: %3</translation>
    </message>
    <message>
        <source>The player did not end cleanly last time: nothing was resumed, and hardware decoding is off for this run.</source>
        <translation>Der Player wurde beim letzten Mal nicht ordnungsgemäß beendet: Es wurde nichts fortgesetzt, und die Hardware-Dekodierung ist für diesen Lauf ausgeschaltet.</translation>
    </message>
    <message>
        <source>%1 was opened with other items: open a channel list on its own to replace the channels.</source>
        <translation>%1 wurde zusammen mit anderen Elementen geöffnet: Öffnen Sie eine Senderliste allein, um die Sender zu ersetzen.</translation>
    </message>
    <message>
        <source>No channels in %1: the channel list is unchanged.</source>
        <translation>Keine Sender in %1: Die Senderliste bleibt unverändert.</translation>
    </message>
    <message>
        <source>Next channel</source>
        <translation>Nächster Sender</translation>
    </message>
    <message>
        <source>Previous channel</source>
        <translation>Vorheriger Sender</translation>
    </message>
    <message>
        <source>Channel watched before</source>
        <translation>Zuvor gesehener Sender</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Sender %1</translation>
    </message>
    <message>
        <source>There is no channel %1</source>
        <translation>Es gibt keinen Sender %1</translation>
    </message>
    <message>
        <source>Reading the guide in %1</source>
        <translation>Lese den Programmführer in %1</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>%1 is being recorded. Stop the recording and play %2?</source>
        <translation>%1 wird aufgenommen. Aufnahme beenden und %2 abspielen?</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>Programmführer</translation>
    </message>
    <message>
        <source>%1 — %2: %3</source>
        <translation>%1 — %2: %3</translation>
    </message>
    <message>
        <source>%1 — %2 (catch-up, %3)</source>
        <translation>%1 — %2 (Archiv, %3)</translation>
    </message>
    <message>
        <source>Rating: %1</source>
        <translation>Bewertung: %1</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>Back to live</source>
        <translation>Zurück zu live</translation>
    </message>
</context>
<context>
    <name>NotAvailable</name>
    <message>
        <source>Not available in this version</source>
        <translation>In dieser Version nicht verfügbar</translation>
    </message>
    <message>
        <source>%1 (not available)</source>
        <translation>%1 (nicht verfügbar)</translation>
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
    <name>PrefDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Skin:</source>
        <translation>Skin:</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Screenshot path:</source>
        <translation>Bildschirmfoto-Ordner:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Program navigation show seconds:</source>
        <translation>Programmnavigation anzeigen (Sekunden):</translation>
    </message>
    <message>
        <source>Control panel auto hide timeout:</source>
        <translation>Bedienleiste automatisch ausblenden nach:</translation>
    </message>
    <message>
        <source>Enable auto upgrade</source>
        <translation>Automatische Aktualisierung</translation>
    </message>
    <message>
        <source>Enable auto search subtitles from Internet</source>
        <translation>Untertitel automatisch im Internet suchen</translation>
    </message>
    <message>
        <source>Enable Dolby effects</source>
        <translation>Dolby-Effekte einschalten</translation>
    </message>
    <message>
        <source>Enable program dock auto show</source>
        <translation>Programmleiste automatisch anzeigen</translation>
    </message>
    <message>
        <source>Auto play last</source>
        <translation>Zuletzt Gespieltes automatisch abspielen</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Advance</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>Enable customized program list sorting LUA plugin</source>
        <translation>LUA-Plugin zum Sortieren der Programmliste verwenden</translation>
    </message>
    <message>
        <source>Metadata scraper:</source>
        <translation>Metadaten-Quelle:</translation>
    </message>
    <message>
        <source>Program sorting plugin:</source>
        <translation>Plugin zum Sortieren:</translation>
    </message>
    <message>
        <source>IPTV</source>
        <translation>IPTV</translation>
    </message>
    <message>
        <source>Enable auto download IPTV program list</source>
        <translation>IPTV-Senderlisten automatisch herunterladen</translation>
    </message>
    <message>
        <source>IPTV Program List URL:</source>
        <translation>Adresse der IPTV-Senderliste:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>OSD</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>Enable OSD</source>
        <translation>Bildschirmanzeige einschalten</translation>
    </message>
    <message>
        <source>Information timeout seconds:</source>
        <translation>Meldungen ausblenden nach (Sekunden):</translation>
    </message>
    <message>
        <source>Playing status timeout seconds:</source>
        <translation>Wiedergabestatus ausblenden nach (Sekunden):</translation>
    </message>
    <message>
        <source>Left X:</source>
        <translation>Links X:</translation>
    </message>
    <message>
        <source>Top Y:</source>
        <translation>Oben Y:</translation>
    </message>
    <message>
        <source>Font size:</source>
        <translation>Schriftgröße:</translation>
    </message>
    <message>
        <source>Line margin:</source>
        <translation>Zeilenabstand:</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Supported audio codecs:</source>
        <translation>Unterstützte Audio-Codecs:</translation>
    </message>
    <message>
        <source>Convert original multiple channels to stereo channels</source>
        <translation>Mehrkanalton in Stereo umwandeln</translation>
    </message>
    <message>
        <source>Initial volume:</source>
        <translation>Anfangslautstärke:</translation>
    </message>
    <message>
        <source>(When no sound please try this option.)</source>
        <translation>(Bei fehlendem Ton diese Option versuchen.)</translation>
    </message>
    <message>
        <source>Convert original sample rate to:</source>
        <translation>Abtastrate umwandeln in:</translation>
    </message>
    <message>
        <source>Convert original sample bits to:</source>
        <translation>Abtasttiefe umwandeln in:</translation>
    </message>
    <message>
        <source>Take effect after software reboot when change audio device</source>
        <translation>Geändertes Audiogerät erst nach Neustart verwenden</translation>
    </message>
    <message>
        <source>Audio output device:</source>
        <translation>Audio-Ausgabegerät:</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Enable hardware acceleration</source>
        <translation>Hardwarebeschleunigung einschalten</translation>
    </message>
    <message>
        <source>Hardware acceleration device:</source>
        <translation>Gerät für Hardwarebeschleunigung:</translation>
    </message>
    <message>
        <source>Supported video codecs:</source>
        <translation>Unterstützte Video-Codecs:</translation>
    </message>
    <message>
        <source>Renderer</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Detected Render Hardware:</source>
        <translation>Erkannte Grafikhardware:</translation>
    </message>
    <message>
        <source>Subtitle</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Reset shortcuts</source>
        <translation>Tastenkürzel zurücksetzen</translation>
    </message>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Default audio output device</source>
        <translation>Standard-Audioausgabegerät</translation>
    </message>
    <message>
        <source>Homepage:</source>
        <translation>Webseite:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Build:</source>
        <translation>Build:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message>
        <source>Config Path:</source>
        <translation>Konfigurationsordner:</translation>
    </message>
    <message>
        <source>vendor</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>shader version</source>
        <translation>Shader-Version</translation>
    </message>
    <message>
        <source>IPTV Program List URL</source>
        <translation>Adresse der IPTV-Senderliste</translation>
    </message>
    <message>
        <source>Only http:// and https:// addresses can be added.</source>
        <translation>Nur Adressen mit http:// und https:// können hinzugefügt werden.</translation>
    </message>
    <message>
        <source>This address is already in the list.</source>
        <translation>Diese Adresse ist schon in der Liste.</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Erase all your settings and return to the defaults?</source>
        <translation>Alle Ihre Einstellungen löschen und zu den Standardwerten zurückkehren?</translation>
    </message>
    <message>
        <source>Quit program</source>
        <translation>Programm beenden</translation>
    </message>
    <message>
        <source>Switch subtitle stream</source>
        <translation>Untertitelspur wechseln</translation>
    </message>
    <message>
        <source>Toggle monochrome/coloration</source>
        <translation>Schwarzweiß/Farbe umschalten</translation>
    </message>
    <message>
        <source>Search subtitle online</source>
        <translation>Untertitel online suchen</translation>
    </message>
    <message>
        <source>Seek Chapter Backward</source>
        <translation>Ein Kapitel zurück</translation>
    </message>
    <message>
        <source>Switch video stream</source>
        <translation>Videospur wechseln</translation>
    </message>
    <message>
        <source>Switch program stream</source>
        <translation>Programm wechseln</translation>
    </message>
    <message>
        <source>Toggle enable/disable subtitle</source>
        <translation>Untertitel ein-/ausschalten</translation>
    </message>
    <message>
        <source>Take screenshot</source>
        <translation>Bildschirmfoto aufnehmen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Quit full screen</source>
        <translation>Vollbild verlassen</translation>
    </message>
    <message>
        <source>Toggle full/normal screen</source>
        <translation>Vollbild/Fenster umschalten</translation>
    </message>
    <message>
        <source>Show control widget</source>
        <translation>Bedienleiste anzeigen</translation>
    </message>
    <message>
        <source>Switch audio stream</source>
        <translation>Tonspur wechseln</translation>
    </message>
    <message>
        <source>Seek chapter forward</source>
        <translation>Ein Kapitel vor</translation>
    </message>
    <message>
        <source>Decrease audio volume</source>
        <translation>Leiser</translation>
    </message>
    <message>
        <source>Increase audio volume</source>
        <translation>Lauter</translation>
    </message>
    <message>
        <source>Toggle play/pause</source>
        <translation>Wiedergabe/Pause umschalten</translation>
    </message>
    <message>
        <source>Seek forward</source>
        <translation>Vorspulen</translation>
    </message>
    <message>
        <source>Seek backward</source>
        <translation>Zurückspulen</translation>
    </message>
    <message>
        <source>Toggle favorite</source>
        <translation>Favorit umschalten</translation>
    </message>
    <message>
        <source>Toggle audio channels</source>
        <translation>Tonkanäle umschalten</translation>
    </message>
    <message>
        <source>Toggle video aspection</source>
        <translation>Seitenverhältnis umschalten</translation>
    </message>
    <message>
        <source>Unknown shortcut</source>
        <translation>Unbekanntes Tastenkürzel</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Shortcut</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>%1 is already the shortcut of &quot;%2&quot;.</source>
        <translation>%1 ist schon das Tastenkürzel von „%2“.</translation>
    </message>
    <message>
        <source>Check interval (minutes) :</source>
        <translation>Prüfintervall (Minuten):</translation>
    </message>
    <message>
        <source>Favorites and channels: no limit</source>
        <translation>Favoriten und Sender: unbegrenzt</translation>
    </message>
    <message>
        <source>History: the latest %1 entries</source>
        <translation>Verlauf: die letzten %1 Einträge</translation>
    </message>
    <message>
        <source>Local files: the latest %1 entries</source>
        <translation>Lokale Dateien: die letzten %1 Einträge</translation>
    </message>
    <message>
        <source>Disk images: the latest %1 entries</source>
        <translation>Disk-Images: die letzten %1 Einträge</translation>
    </message>
    <message>
        <source>Channel banner seconds (0: none):</source>
        <translation>Senderanzeige in Sekunden (0: keine):</translation>
    </message>
    <message>
        <source>Next channel</source>
        <translation>Nächster Sender</translation>
    </message>
    <message>
        <source>Next channel (second key)</source>
        <translation>Nächster Sender (zweite Taste)</translation>
    </message>
    <message>
        <source>Previous channel</source>
        <translation>Vorheriger Sender</translation>
    </message>
    <message>
        <source>Previous channel (second key)</source>
        <translation>Vorheriger Sender (zweite Taste)</translation>
    </message>
    <message>
        <source>Back to the channel watched before</source>
        <translation>Zurück zum zuvor gesehenen Sender</translation>
    </message>
    <message>
        <source>Character set of subtitle files:</source>
        <translation>Zeichensatz von Untertiteldateien:</translation>
    </message>
    <message>
        <source>Automatic recognises Unicode, Chinese, Western, Central European and Cyrillic files. Choose another character set when the text of a subtitle file shows wrong characters; it applies to the next file read.</source>
        <translation>„Automatisch“ erkennt Unicode-, chinesische, westeuropäische, mitteleuropäische und kyrillische Dateien. Wählen Sie einen anderen Zeichensatz, wenn der Text einer Untertiteldatei falsche Zeichen zeigt; er gilt ab der nächsten gelesenen Datei.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Unicode (UTF-8)</source>
        <translation>Unicode (UTF-8)</translation>
    </message>
    <message>
        <source>Western European (Windows-1252)</source>
        <translation>Westeuropäisch (Windows-1252)</translation>
    </message>
    <message>
        <source>Central European (Windows-1250)</source>
        <translation>Mitteleuropäisch (Windows-1250)</translation>
    </message>
    <message>
        <source>Central European (ISO-8859-2)</source>
        <translation>Mitteleuropäisch (ISO-8859-2)</translation>
    </message>
    <message>
        <source>Cyrillic (Windows-1251)</source>
        <translation>Kyrillisch (Windows-1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>Kyrillisch (KOI8-R)</translation>
    </message>
    <message>
        <source>Greek (Windows-1253)</source>
        <translation>Griechisch (Windows-1253)</translation>
    </message>
    <message>
        <source>Turkish (Windows-1254)</source>
        <translation>Türkisch (Windows-1254)</translation>
    </message>
    <message>
        <source>Hebrew (Windows-1255)</source>
        <translation>Hebräisch (Windows-1255)</translation>
    </message>
    <message>
        <source>Arabic (Windows-1256)</source>
        <translation>Arabisch (Windows-1256)</translation>
    </message>
    <message>
        <source>Baltic (Windows-1257)</source>
        <translation>Baltisch (Windows-1257)</translation>
    </message>
    <message>
        <source>Chinese Simplified (GBK)</source>
        <translation>Chinesisch, vereinfacht (GBK)</translation>
    </message>
    <message>
        <source>Chinese Traditional (Big5)</source>
        <translation>Chinesisch, traditionell (Big5)</translation>
    </message>
    <message>
        <source>Japanese (Shift_JIS)</source>
        <translation>Japanisch (Shift_JIS)</translation>
    </message>
    <message>
        <source>Korean (EUC-KR)</source>
        <translation>Koreanisch (EUC-KR)</translation>
    </message>
    <message>
        <source>Programme guide URL:</source>
        <translation>URL des Programmführers:</translation>
    </message>
    <message>
        <source>Set guide of selected list</source>
        <translation>Programmführer der gewählten Liste setzen</translation>
    </message>
    <message>
        <source>Programme guide URL</source>
        <translation>URL des Programmführers</translation>
    </message>
    <message>
        <source>Choose the list whose guide this is.</source>
        <translation>Wählen Sie die Liste, zu der dieser Programmführer gehört.</translation>
    </message>
    <message>
        <source>Start/stop recording</source>
        <translation>Aufnahme starten/beenden</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>Programmführer</translation>
    </message>
    <message>
        <source>Back to live (timeshift)</source>
        <translation>Zurück zu live (Timeshift)</translation>
    </message>
    <message>
        <source>Picture output (from the next start):</source>
        <translation>Bildausgabe (ab dem nächsten Start):</translation>
    </message>
    <message>
        <source>OpenGL</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>Raster (without OpenGL)</source>
        <translation>Raster (ohne OpenGL)</translation>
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
    <message>
        <source>Guide: %1 of %2 read, %3 programmes</source>
        <translation>Programmführer: %1 von %2 gelesen, %3 Sendungen</translation>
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
    <message>
        <source>Stop recording</source>
        <translation>Aufnahme beenden</translation>
    </message>
    <message>
        <source>Record what plays</source>
        <translation>Laufende Sendung aufnehmen</translation>
    </message>
    <message>
        <source>Programme guide</source>
        <translation>Programmführer</translation>
    </message>
    <message>
        <source>Refresh account %1</source>
        <translation>Konto %1 aktualisieren</translation>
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
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>Films</source>
        <translation>Filme</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Serien</translation>
    </message>
    <message>
        <source>Season %1</source>
        <translation>Staffel %1</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstige</translation>
    </message>
    <message>
        <source>Year: %1</source>
        <translation>Jahr: %1</translation>
    </message>
    <message>
        <source>Rating: %1</source>
        <translation>Bewertung: %1</translation>
    </message>
    <message>
        <source>Episode %1</source>
        <translation>Folge %1</translation>
    </message>
    <message>
        <source>%1 (loading...)</source>
        <translation>%1 (wird geladen …)</translation>
    </message>
</context>
<context>
    <name>ProviderAccountFeed</name>
    <message>
        <source>The password of account %1 was not found: edit the account in the preferences.</source>
        <translation>Das Passwort des Kontos %1 wurde nicht gefunden: Bearbeiten Sie das Konto in den Einstellungen.</translation>
    </message>
    <message>
        <source>The films could not be fetched: %1</source>
        <translation>Die Filme konnten nicht abgerufen werden: %1</translation>
    </message>
    <message>
        <source>The episodes could not be fetched: %1</source>
        <translation>Die Folgen konnten nicht abgerufen werden: %1</translation>
    </message>
    <message>
        <source>Account %1 not refreshed: %2</source>
        <translation>Konto %1 nicht aktualisiert: %2</translation>
    </message>
</context>
<context>
    <name>ProviderAccountStore</name>
    <message>
        <source>The password could not be kept: no secret store answered, and the file %1 could not be written.</source>
        <translation>Das Passwort konnte nicht gespeichert werden: Kein Schlüsselbund hat geantwortet, und die Datei %1 konnte nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>ProviderAccountsPanel</name>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten…</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Password kept in</source>
        <translation>Passwort gespeichert in</translation>
    </message>
    <message>
        <source>Add account…</source>
        <translation>Konto hinzufügen…</translation>
    </message>
    <message>
        <source>Provider accounts (server, user name and password):</source>
        <translation>Anbieterkonten (Server, Benutzername und Passwort):</translation>
    </message>
    <message>
        <source>The account&apos;s channels, films and series are being fetched again.</source>
        <translation>Die Sender, Filme und Serien des Kontos werden neu abgerufen.</translation>
    </message>
    <message>
        <source>The account&apos;s password is not kept: edit the account and type it again.</source>
        <translation>Das Passwort des Kontos ist nicht gespeichert: Bearbeiten Sie das Konto und geben Sie es erneut ein.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>active until %1</source>
        <translation>aktiv bis %1</translation>
    </message>
    <message>
        <source>active, without an expiry date</source>
        <translation>aktiv, ohne Ablaufdatum</translation>
    </message>
    <message>
        <source>%1: %2; %3 of %4 connections in use.</source>
        <translation>%1: %2; %3 von %4 Verbindungen belegt.</translation>
    </message>
    <message>
        <source>a file only you can read (no secret store answered)</source>
        <translation>einer nur für Sie lesbaren Datei (kein Schlüsselbund hat geantwortet)</translation>
    </message>
    <message>
        <source>the desktop&apos;s secret store</source>
        <translation>dem Schlüsselbund der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>Logging in…</source>
        <translation>Anmeldung…</translation>
    </message>
    <message>
        <source>Add account</source>
        <translation>Konto hinzufügen</translation>
    </message>
    <message>
        <source>Edit account</source>
        <translation>Konto bearbeiten</translation>
    </message>
    <message>
        <source>(unchanged)</source>
        <translation>(unverändert)</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>The server must be an http:// or https:// address, with its port if it has one.</source>
        <translation>Der Server muss eine http://- oder https://-Adresse sein, mit Port, falls er einen hat.</translation>
    </message>
    <message>
        <source>The user name is missing.</source>
        <translation>Der Benutzername fehlt.</translation>
    </message>
    <message>
        <source>The password is missing.</source>
        <translation>Das Passwort fehlt.</translation>
    </message>
</context>
<context>
    <name>ProviderApi</name>
    <message>
        <source>The server&apos;s answer is not readable (%1 at byte %2).</source>
        <translation>Die Antwort des Servers ist nicht lesbar (%1 bei Byte %2).</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a list.</source>
        <translation>Die Antwort des Servers ist keine Liste.</translation>
    </message>
    <message>
        <source>The server answered, but not as an IPTV provider&apos;s player API does.</source>
        <translation>Der Server hat geantwortet, aber nicht wie die Player-API eines IPTV-Anbieters.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a series.</source>
        <translation>Die Antwort des Servers ist keine Serie.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a film.</source>
        <translation>Die Antwort des Servers ist kein Film.</translation>
    </message>
</context>
<context>
    <name>ProviderClient</name>
    <message>
        <source>The server does not know this user name and password.</source>
        <translation>Der Server kennt diesen Benutzernamen mit diesem Passwort nicht.</translation>
    </message>
    <message>
        <source>The account expired on %1.</source>
        <translation>Das Konto ist am %1 abgelaufen.</translation>
    </message>
    <message>
        <source>The account has expired.</source>
        <translation>Das Konto ist abgelaufen.</translation>
    </message>
    <message>
        <source>The account is not active (the server says &quot;%1&quot;).</source>
        <translation>Das Konto ist nicht aktiv (der Server meldet „%1“).</translation>
    </message>
    <message>
        <source>The server answered, but it is not an IPTV provider&apos;s player API.</source>
        <translation>Der Server hat geantwortet, ist aber keine Player-API eines IPTV-Anbieters.</translation>
    </message>
    <message>
        <source>The server did not answer.</source>
        <translation>Der Server hat nicht geantwortet.</translation>
    </message>
    <message>
        <source>The server did not answer: %1</source>
        <translation>Der Server hat nicht geantwortet: %1</translation>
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
    <name>ShortcutListDialog</name>
    <message>
        <source>Open File…</source>
        <translation>Datei öffnen…</translation>
    </message>
    <message>
        <source>Open Address…</source>
        <translation>Adresse öffnen…</translation>
    </message>
    <message>
        <source>Open Folder…</source>
        <translation>Ordner öffnen…</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Search commands and keys</source>
        <translation>Befehle und Tasten suchen</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Taste</translation>
    </message>
    <message>
        <source>Keys are changed in Preferences, on the Shortcuts tab.</source>
        <translation>Tasten werden in den Einstellungen auf der Registerkarte „Tastenkürzel“ geändert.</translation>
    </message>
</context>
<context>
    <name>TrackMenu</name>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Load subtitle file…</source>
        <translation>Untertiteldatei laden…</translation>
    </message>
    <message>
        <source>Load subtitle file</source>
        <translation>Untertiteldatei laden</translation>
    </message>
    <message>
        <source>Subtitles (*.srt *.ass *.ssa *.vtt *.sub *.idx *.sup);;All files (*)</source>
        <translation>Untertitel (*.srt *.ass *.ssa *.vtt *.sub *.idx *.sup);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>WindowCommands</name>
    <message>
        <source>Open File…</source>
        <translation>Datei öffnen…</translation>
    </message>
    <message>
        <source>Open Address…</source>
        <translation>Adresse öffnen…</translation>
    </message>
    <message>
        <source>Open Folder…</source>
        <translation>Ordner öffnen…</translation>
    </message>
    <message>
        <source>Add Channel List…</source>
        <translation>Senderliste hinzufügen…</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>Bildschirmfoto</translation>
    </message>
    <message>
        <source>Programme list</source>
        <translation>Programmliste</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Crop to 4:3</source>
        <translation>Auf 4:3 zuschneiden</translation>
    </message>
    <message>
        <source>Channel list not loaded: %1</source>
        <translation>Senderliste nicht geladen: %1</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>Zuletzt gespielt</translation>
    </message>
    <message>
        <source>Audio track</source>
        <translation>Tonspur</translation>
    </message>
    <message>
        <source>Subtitle track</source>
        <translation>Untertitelspur</translation>
    </message>
    <message>
        <source>Video track</source>
        <translation>Videospur</translation>
    </message>
    <message>
        <source>Aspect ratio</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Media and channel lists (%1)</source>
        <translation>Medien und Senderlisten (%1)</translation>
    </message>
    <message>
        <source>Media files (%1)</source>
        <translation>Mediendateien (%1)</translation>
    </message>
    <message>
        <source>Disc images (%1)</source>
        <translation>Disc-Abbilder (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Channel lists (%1)</source>
        <translation>Senderlisten (%1)</translation>
    </message>
    <message>
        <source>(nothing played yet)</source>
        <translation>(noch nichts abgespielt)</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Add Channel List</source>
        <translation>Senderliste hinzufügen</translation>
    </message>
    <message>
        <source>Open Address</source>
        <translation>Adresse öffnen</translation>
    </message>
    <message>
        <source>Address of a stream or a channel list (headers after &quot;|&quot;, e.g. |User-Agent=…):</source>
        <translation>Adresse eines Streams oder einer Senderliste (Header nach „|“, z. B. |User-Agent=…):</translation>
    </message>
    <message>
        <source>This address cannot be opened.</source>
        <translation>Diese Adresse kann nicht geöffnet werden.</translation>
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
    <message>
        <source>Draw pictures with OpenGL, without it (raster), or choose by the machine (auto).</source>
        <translation>Bilder mit OpenGL zeichnen, ohne OpenGL (raster) oder passend zum Rechner wählen (auto).</translation>
    </message>
    <message>
        <source>--vo needs auto, opengl or raster, not &apos;%1&apos;.</source>
        <translation>--vo braucht auto, opengl oder raster, nicht &apos;%1&apos;.</translation>
    </message>
</context>
</TS>
