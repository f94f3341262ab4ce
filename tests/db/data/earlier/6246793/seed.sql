-- The rows a fresh installation needs to start and to log in for the first time.
-- Installation values (location names, the operator's client id, tariff areas, IKs,
-- insurers, places, catalogues) are entered by the operator afterwards.

-- The first location, listed by the login dialog. It also holds the template row of the
-- per-location configuration and the providers' bank accounts.
INSERT INTO `tab_standorte` (`Standort_ID`, `BezeichnungKurz`, `Bezeichnung`, `BezeichnungLang`, `Adress_ID`)
VALUES (1, 'Standort 1', 'Standort 1', 'Standort 1', NULL);

-- The administrator is also supervisor, so the first login needs no location assignment.
-- The password is stored in its current form: the server's MD5 of the trimmed text.
-- It is changed in the user administration after the first login.
INSERT INTO `systab_benutzer`
    (`Benutzer_ID`, `Benutzername`, `Passwort`, `Vorname`, `Nachname`, `Mitarbeiter_ID`,
     `Benutzergruppen_ID`, `IstAdmin`, `Supervisor`, `gesperrt`, `gueltig_von`, `gueltig_bis`,
     `Loeschrechte`, `Aenderrechte`)
VALUES (1, 'admin', MD5('admin'), 'System', 'Administrator', '0',
        1, 1, 1, 0, '2000-01-01', NULL,
        31, 3);

INSERT INTO `systab_benutzergruppen` (`Benutzergruppe_ID`, `Standort_ID`, `Bezeichnung`)
VALUES (1, 1, 'Mitarbeiter');

INSERT INTO `systab_benutzer_standorte` (`Benutzer_ID`, `Standort_ID`) VALUES (1, 1);

-- Location 1's configuration with the built-in defaults; every further location copies it
-- at its first start.
INSERT INTO `systab_ini` (`Standort_ID`, `Terminal_ID`, `Data`) VALUES (1, 0,
'<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <Jingle>
    <sounddevice VALUE="auto"/>
  </Jingle>
  <CheckIn>
    <OnlyErrorJingles VALUE="False"/>
    <Ignore_Kurszeit VALUE="True"/>
    <MaxMin_vor_Kurs VALUE="30"/>
    <MaxMin_nach_Kurs VALUE="30"/>
    <NoWarnQuery VALUE="False"/>
    <AlwaysToFront VALUE="False"/>
    <AlwaysIntoInfopanel VALUE="False"/>
    <ZertKursMsg VALUE="False"/>
    <WarnOutOfUnits VALUE="True"/>
    <WarnVisitsInWeek VALUE="True"/>
    <InfoVRE VALUE="False"/>
  </CheckIn>
</configuration>
');

-- Global values (location 0). "VertraegeLaufzeitCheckDate" is left out on purpose: without
-- it the daily contract run is due at the first login, which then stores the date.
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`) VALUES
    ('RezeptGebuehr', '10.00', 0),
    ('opt_FixLegacyARFields', '0', 0),
    ('Ignore_WGP_KM', '0', 0),
    ('Ignore_Hausbesuch', '0', 0),
    ('Ignore_KVK_GueltigBis', '0', 0),
    ('Ignore_Genehmigung', '0', 0),
    ('Ignore_AnzahlProWoche', '0', 0);

-- Lookup lists the login loads and no screen maintains.
INSERT INTO `tab_anreden` (`Anrede_ID`, `Anrede`) VALUES
    (1, 'Herr'),
    (2, 'Frau'),
    (3, 'Firma');

INSERT INTO `tab_titel` (`Titel_ID`, `Titel`) VALUES
    (1, 'Dr.'),
    (2, 'Prof.'),
    (3, 'Prof. Dr.');

-- Contracts use kind 0, which has no row here: it would appear in the kind pick lists.
INSERT INTO `tab_rezeptarten` (`RezeptArtID`, `RezeptArt`, `RezeptArtKurz`) VALUES
    (1, 'Rehabilitationssport', 'RR'),
    (2, 'Funktionstraining', 'FR'),
    (3, 'Physiotherapie', 'PR'),
    (5, 'Ergotherapie', 'ER');

-- A fax is entered as kind 1.
INSERT INTO `tab_kontaktart` (`Kontaktart_ID`, `Kontaktart`) VALUES
    (1, 'Telefon'),
    (2, 'Mobil'),
    (3, 'E-Mail'),
    (4, 'Messenger');

-- The words follow a remaining count; the readers put the blank in front.
INSERT INTO `tab_intervalle_bez` (`Intervall_Art`, `Uebrig`) VALUES
    ('Einheiten', 'Einheiten insgesamt'),
    ('Tag', 'am Tag'),
    ('Woche', 'in der Woche'),
    ('Monat', 'im Monat'),
    ('Flatrate', 'Flatrate');

INSERT INTO `tab_laender` (`Land_ID`, `Land`) VALUES (1, 'Deutschland');

-- One row per day from 2000-01-01 to 2099-12-31; course and attendance queries join it.
INSERT INTO `tab_lookup_date` (`Datum`)
SELECT DATE '2000-01-01' + INTERVAL `seq` DAY FROM `seq_0_to_36524`;

-- The program's own report templates, for every location (Standort_ID 0): the contract invoice
-- of the invoicing list and the invoice of a billing run to its insurer. Their names end in
-- "(Vorlage)" and their descriptions say they are the program's; a centre changes a copy, saved
-- under a name of its own from the report designer.
INSERT INTO `systab_reports` (`Report_ID`, `Reportname`, `Beschreibung`, `FrameClassname`, `Standort_ID`) VALUES
    ('RP00000001', 'Vertragsrechnung (Vorlage)', 'Vorlage des Programms: eine Seite je Rechnung mit Anschrift, Zeitraum, Betrag und Zahlungshinweis; zum Ändern unter eigenem Namen speichern', 'TFRAME_VERTRAEGE_RECHNUNGEN', 0),
    ('RP00000002', 'Kostenträgerrechnung (Vorlage)', 'Vorlage des Programms: je Kostenträger der gewählten Abrechnung eine Rechnung mit seinen Belegen; zum Ändern unter eigenem Namen speichern', 'TFRAME_VerordnungenRechnungsnummern_Liste', 0);

INSERT INTO `systab_reports_data` (`Report_ID`, `Standort_ID`, `Report_Data`) VALUES ('RP00000001', 0,
'<?xml version="1.0" encoding="UTF-8"?>
<QvReport Version="1">
 <Page Name="Page_Rechnung" LeftMargin="20" TopMargin="10" RightMargin="15" BottomMargin="10">
  <Band Type="MasterData" Name="MasterData_Rechnung" Height="1000" DataSet="Rechnungsdruck" StartNewPage="1" PrintCondition="GetReportData(Report, ''Rechnungskunde'', ''SELECT CONCAT_WS(CHAR(10 USING utf8mb4), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, a.Anrede, t.Titel)), &quot;&quot;), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, k.Name_1, k.Name_2)), &quot;&quot;), NULLIF(TRIM(k.Strasse), &quot;&quot;), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, o.PLZ, o.Ort)), &quot;&quot;)) AS Anschrift FROM tab_kunden k LEFT JOIN tab_anreden a ON a.Anrede_ID = k.Anrede_ID LEFT JOIN tab_titel t ON t.Titel_ID = k.Titel_ID LEFT JOIN tab_orte o ON o.Ort_ID = k.Ort_ID WHERE k.Kunden_ID = '' + sqlfString(Rechnungsdruck.&quot;Kunden_ID&quot;) + '' AND k.StandortID = '' + IntToStr(Rechnungsdruck.&quot;Standort_ID&quot;)) and GetReportData(Report, ''Rechnungssteller'', ''SELECT TRIM(CONCAT_WS(&quot; &quot;, d.Name_1, d.Name_2)) AS Name, CONCAT_WS(CHAR(10 USING utf8mb4), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, d.Name_1, d.Name_2)), &quot;&quot;), NULLIF(TRIM(d.Strasse), &quot;&quot;), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, o.PLZ, o.Ort)), &quot;&quot;)) AS Anschrift, CONCAT_WS(&quot;, &quot;, NULLIF(TRIM(CONCAT_WS(&quot; &quot;, d.Name_1, d.Name_2)), &quot;&quot;), NULLIF(TRIM(d.Strasse), &quot;&quot;), NULLIF(TRIM(CONCAT_WS(&quot; &quot;, o.PLZ, o.Ort)), &quot;&quot;)) AS Absenderzeile FROM tab_vertrag_dienstleister d LEFT JOIN tab_orte o ON o.Ort_ID = d.Ort_ID WHERE d.Dienstleister_ID = '' + sqlfString(Rechnungsdruck.&quot;Dienstleister_ID&quot;))">
   <Memo Name="Memo_Rechnungssteller" Left="340" Width="321" Height="80" HAlign="Right" DataSet="Rechnungssteller" DataField="Anschrift"></Memo>
   <Memo Name="Memo_Absenderzeile" Top="132" Width="321" Height="14" FontSize="7" WordWrap="0" DataSet="Rechnungssteller" DataField="Absenderzeile"></Memo>
   <Memo Name="Memo_Anschrift" Top="151" Width="321" Height="100" Stretch="1" DataSet="Rechnungskunde" DataField="Anschrift"></Memo>
   <Memo Name="Memo_Angaben" Left="397" Top="151" Width="110" Height="52">Datum:
Vertrag Nr.:
Kunden-Nr.:</Memo>
   <Memo Name="Memo_Angaben_Werte" Left="507" Top="151" Width="154" Height="52" HAlign="Right">[DateToStr(Rechnungsdruck."Rechnung_Datum")]
[Rechnungsdruck."VertragNr"]
[Rechnungsdruck."Kunden_ID"]</Memo>
   <Memo Name="Memo_Titel" Top="340" Width="661" Height="26" FontSize="14" FontStyle="Bold" WordWrap="0">Rechnung</Memo>
   <Memo Name="Memo_Einleitung" Top="380" Width="661" Height="36">Für den Zeitraum vom [DateToStr(Rechnungsdruck."IntervallBeginn")] bis [DateToStr(Rechnungsdruck."IntervallEnde")] berechnen wir Ihnen:</Memo>
   <Memo Name="Memo_Kopf_Pos" Top="430" Width="40" Height="18" FontStyle="Bold" WordWrap="0">Pos.</Memo>
   <Memo Name="Memo_Kopf_Leistung" Left="45" Top="430" Width="300" Height="18" FontStyle="Bold" WordWrap="0">Leistung</Memo>
   <Memo Name="Memo_Kopf_Zeitraum" Left="350" Top="430" Width="180" Height="18" FontStyle="Bold" WordWrap="0">Zeitraum</Memo>
   <Memo Name="Memo_Kopf_Betrag" Left="535" Top="430" Width="126" Height="18" FontStyle="Bold" HAlign="Right" WordWrap="0">Betrag</Memo>
   <Line Name="Line_Kopf" Top="450" Width="661"/>
   <Memo Name="Memo_Pos" Top="456" Width="40" Height="18" WordWrap="0">1</Memo>
   <Memo Name="Memo_Leistung" Left="45" Top="456" Width="300" Height="36" DataSet="Rechnungsdruck" DataField="ModellName"></Memo>
   <Memo Name="Memo_Zeitraum" Left="350" Top="456" Width="180" Height="18" WordWrap="0">[DateToStr(Rechnungsdruck."IntervallBeginn")] – [DateToStr(Rechnungsdruck."IntervallEnde")]</Memo>
   <Memo Name="Memo_Betrag" Left="535" Top="456" Width="126" Height="18" HAlign="Right" WordWrap="0" DataSet="Rechnungsdruck" DataField="ZahlungsBetrag" FormatKind="Numeric" Format="#,##0.00 €"></Memo>
   <Line Name="Line_Summe" Top="496" Width="661"/>
   <Memo Name="Memo_Summe_Text" Left="350" Top="502" Width="180" Height="18" FontStyle="Bold" WordWrap="0">Rechnungsbetrag</Memo>
   <Memo Name="Memo_Summe" Left="535" Top="502" Width="126" Height="18" FontStyle="Bold" HAlign="Right" WordWrap="0" DataSet="Rechnungsdruck" DataField="ZahlungsBetrag" FormatKind="Numeric" Format="#,##0.00 €"></Memo>
   <Memo Name="Memo_Hinweis_Barzahlung" Top="550" Width="661" Height="54" PrintCondition="Rechnungsdruck.&quot;ZahlungsArt&quot; = 1">Bitte zahlen Sie den Rechnungsbetrag bar bei uns vor Ort.</Memo>
   <Memo Name="Memo_Hinweis_Lastschrift" Top="550" Width="661" Height="110" Stretch="1" PrintCondition="Rechnungsdruck.&quot;ZahlungsArt&quot; = 2 and Rechnungsdruck.&quot;Eingezogen&quot; = 0">Den Rechnungsbetrag von [FormatFloat(''#,##0.00 €'', Rechnungsdruck."ZahlungsBetrag")] ziehen wir am [DateToStr(Rechnungsdruck."Einzugsdatum")] per SEPA-Lastschrift von Ihrem Konto IBAN [MakeIBAN(Rechnungsdruck."BLZKD", Rechnungsdruck."KTOKD")] (Kontoinhaber: [Rechnungsdruck."KIHKD"]) ein. Bitte sorgen Sie für die Deckung des Kontos.
Mandatsreferenz: [Rechnungsdruck."Mandatsreferenz"]
Gläubiger-Identifikationsnummer: [Rechnungsdruck."GlaeubigerID"]</Memo>
   <Memo Name="Memo_Hinweis_Lastschrift_Eingezogen" Top="550" Width="661" Height="110" Stretch="1" PrintCondition="Rechnungsdruck.&quot;ZahlungsArt&quot; = 2 and Rechnungsdruck.&quot;Eingezogen&quot; = 1">Der Rechnungsbetrag von [FormatFloat(''#,##0.00 €'', Rechnungsdruck."ZahlungsBetrag")] wurde am [DateToStr(Rechnungsdruck."Einzugsdatum")] per SEPA-Lastschrift von Ihrem Konto IBAN [MakeIBAN(Rechnungsdruck."BLZKD", Rechnungsdruck."KTOKD")] (Kontoinhaber: [Rechnungsdruck."KIHKD"]) eingezogen.
Mandatsreferenz: [Rechnungsdruck."Mandatsreferenz"]
Gläubiger-Identifikationsnummer: [Rechnungsdruck."GlaeubigerID"]</Memo>
   <Memo Name="Memo_Hinweis_Ueberweisung" Top="550" Width="661" Height="54" PrintCondition="Rechnungsdruck.&quot;ZahlungsArt&quot; = 3">Bitte überweisen Sie den Rechnungsbetrag unter Angabe der Vertragsnummer [Rechnungsdruck."VertragNr"] auf das Konto IBAN [MakeIBAN(Rechnungsdruck."BLZDL", Rechnungsdruck."KTODL")] (Kontoinhaber: [Rechnungsdruck."KIHDL"]).</Memo>
   <Memo Name="Memo_Hinweis_Kartenzahlung" Top="550" Width="661" Height="54" PrintCondition="Rechnungsdruck.&quot;ZahlungsArt&quot; = 4">Der Rechnungsbetrag wird per Kartenzahlung beglichen.</Memo>
   <Memo Name="Memo_Gruss" Top="680" Width="661" Height="36">Mit freundlichen Grüßen
[Rechnungssteller."Name"]</Memo>
   <Line Name="Line_Fuss" Top="960" Width="661"/>
   <Memo Name="Memo_Fusszeile" Top="966" Width="661" Height="14" FontSize="8" HAlign="Center" WordWrap="0" DataSet="Rechnungssteller" DataField="Absenderzeile"></Memo>
  </Band>
 </Page>
</QvReport>');

INSERT INTO `systab_reports_data` (`Report_ID`, `Standort_ID`, `Report_Data`) VALUES ('RP00000002', 0,
'<?xml version="1.0" encoding="UTF-8"?>
<QvReport Version="1">
 <Page Name="Page_Rechnung" LeftMargin="20" TopMargin="10" RightMargin="15" BottomMargin="10">
  <Band Type="GroupHeader" Name="GroupHeader_Kostentraeger" StartNewPage="1" Condition="RechnungsnummernKostentraeger.&quot;Kostentraeger&quot; + '' (IK '' + RechnungsnummernKostentraeger.&quot;QKK&quot; + '')''"></Band>
  <Band Type="MasterData" Name="MasterData_Kostentraeger" Height="450" DataSet="RechnungsnummernKostentraeger">
   <Memo Name="Memo_Leistungserbringer" Left="340" Width="321" Height="70" HAlign="Right">[RechnungsnummernKostentraeger."Absender"]
IK [RechnungsnummernAbrechnung."IKZ"]</Memo>
   <Memo Name="Memo_Absenderzeile" Top="132" Width="321" Height="14" FontSize="7" WordWrap="0" DataSet="RechnungsnummernKostentraeger" DataField="Absenderzeile"></Memo>
   <Memo Name="Memo_Anschrift" Top="151" Width="321" Height="100" Stretch="1" DataSet="RechnungsnummernKostentraeger" DataField="Anschrift"></Memo>
   <Memo Name="Memo_Angaben" Left="357" Top="151" Width="150" Height="70">Datum:
Abrechnung vom:
IK Leistungserbringer:
IK Kostenträger:</Memo>
   <Memo Name="Memo_Angaben_Werte" Left="507" Top="151" Width="154" Height="70" HAlign="Right">[Date]
[DateToStr(RechnungsnummernAbrechnung."ARD")]
[RechnungsnummernAbrechnung."IKZ"]
[RechnungsnummernKostentraeger."QKK"]</Memo>
   <Memo Name="Memo_Rechnungsnummer_Text" Left="357" Top="221" Width="150" Height="18" WordWrap="0" PrintCondition="RechnungsnummernKostentraeger.&quot;Rechnungsnummer&quot; &lt;&gt; ''''">Rechnungs-Nr.:</Memo>
   <Memo Name="Memo_Rechnungsnummer" Left="507" Top="221" Width="154" Height="18" HAlign="Right" Stretch="1" PrintCondition="RechnungsnummernKostentraeger.&quot;Rechnungsnummer&quot; &lt;&gt; ''''" DataSet="RechnungsnummernKostentraeger" DataField="Rechnungsnummer"></Memo>
   <Memo Name="Memo_Titel" Top="340" Width="661" Height="26" FontSize="14" FontStyle="Bold" WordWrap="0">Rechnung</Memo>
   <Memo Name="Memo_Einleitung" Top="380" Width="661" Height="36">Für die Leistungen der Abrechnung vom [DateToStr(RechnungsnummernAbrechnung."ARD")] berechnen wir:</Memo>
   <Memo Name="Memo_Kopf_Beleg" Top="424" Width="80" Height="18" FontStyle="Bold" WordWrap="0">Beleg-Nr.</Memo>
   <Memo Name="Memo_Kopf_Versicherter" Left="85" Top="424" Width="215" Height="18" FontStyle="Bold" WordWrap="0">Versicherte(r)</Memo>
   <Memo Name="Memo_Kopf_Verordnet" Left="305" Top="424" Width="80" Height="18" FontStyle="Bold" WordWrap="0">verordnet</Memo>
   <Memo Name="Memo_Kopf_Art" Left="390" Top="424" Width="50" Height="18" FontStyle="Bold" WordWrap="0">Art</Memo>
   <Memo Name="Memo_Kopf_AR" Left="445" Top="424" Width="60" Height="18" FontStyle="Bold" WordWrap="0">AR</Memo>
   <Memo Name="Memo_Kopf_Betrag" Left="510" Top="424" Width="151" Height="18" FontStyle="Bold" HAlign="Right" WordWrap="0">Betrag</Memo>
   <Line Name="Line_Kopf" Top="446" Width="661"/>
  </Band>
  <Band Type="DetailData" Name="DetailData_Belege" Height="20" DataSet="RechnungsnummernBelege" PrintCondition="RechnungsnummernBelege.&quot;QKK&quot; = RechnungsnummernKostentraeger.&quot;QKK&quot;">
   <Memo Name="Memo_Beleg" Top="1" Width="80" Height="18" WordWrap="0" DataSet="RechnungsnummernBelege" DataField="QBN"></Memo>
   <Memo Name="Memo_Versicherter" Left="85" Top="1" Width="215" Height="18" Stretch="1" DataSet="RechnungsnummernBelege" DataField="Kunde"></Memo>
   <Memo Name="Memo_Verordnet" Left="305" Top="1" Width="80" Height="18" WordWrap="0" DataSet="RechnungsnummernBelege" DataField="QAD" FormatKind="DateTime" Format="dd.mm.yyyy"></Memo>
   <Memo Name="Memo_Art" Left="390" Top="1" Width="50" Height="18" WordWrap="0" DataSet="RechnungsnummernBelege" DataField="RezeptArt"></Memo>
   <Memo Name="Memo_AR" Left="445" Top="1" Width="60" Height="18" WordWrap="0" DataSet="RechnungsnummernBelege" DataField="AbrechnungsArt"></Memo>
   <Memo Name="Memo_Betrag" Left="510" Top="1" Width="151" Height="18" HAlign="Right" WordWrap="0" DataSet="RechnungsnummernBelege" DataField="QRW" FormatKind="Numeric" Format="#,##0.00 €"></Memo>
  </Band>
  <Band Type="GroupFooter" Name="GroupFooter_Summe" Height="110">
   <Line Name="Line_Summe" Top="2" Width="661"/>
   <Memo Name="Memo_Anzahl" Top="8" Width="300" Height="18" WordWrap="0">Anzahl Belege: [COUNT(DetailData_Belege)]</Memo>
   <Memo Name="Memo_Summe_Text" Left="305" Top="8" Width="200" Height="18" FontStyle="Bold" WordWrap="0">Rechnungsbetrag</Memo>
   <Memo Name="Memo_Summe" Left="510" Top="8" Width="151" Height="18" FontStyle="Bold" HAlign="Right" WordWrap="0" FormatKind="Numeric" Format="#,##0.00 €">[SUM(RechnungsnummernBelege."QRW", DetailData_Belege)]</Memo>
   <Memo Name="Memo_Hinweis" Top="50" Width="661" Height="36" PrintCondition="RechnungsnummernKostentraeger.&quot;Rechnungsnummer&quot; &lt;&gt; ''''">Bitte überweisen Sie den Rechnungsbetrag unter Angabe der Rechnungsnummer [RechnungsnummernKostentraeger."Rechnungsnummer"].</Memo>
   <Memo Name="Memo_Hinweis_OhneNummer" Top="50" Width="661" Height="36" PrintCondition="RechnungsnummernKostentraeger.&quot;Rechnungsnummer&quot; = ''''">Bitte überweisen Sie den Rechnungsbetrag.</Memo>
  </Band>
 </Page>
</QvReport>');
