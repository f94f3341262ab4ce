-- Vorlagen des Programms werden eingespielt
-- The program's invoice templates (db/seed.sql): added where they are missing, and replaced where
-- the stored text is one the program shipped before (its SHA-256 is listed with the template), so a
-- template the centre changed in place is kept. A report of the centre's own under one of these ids
-- keeps it: nothing is written for an id whose list entry is not the program's.
INSERT IGNORE INTO `systab_reports` (`Report_ID`, `Reportname`, `Beschreibung`, `FrameClassname`, `Standort_ID`) VALUES
    ('RP00000001', 'Vertragsrechnung (Vorlage)', 'Vorlage des Programms: eine Seite je Rechnung mit Anschrift, Zeitraum, Betrag und Zahlungshinweis; zum Ändern unter eigenem Namen speichern', 'TFRAME_VERTRAEGE_RECHNUNGEN', 0),
    ('RP00000002', 'Kostenträgerrechnung (Vorlage)', 'Vorlage des Programms: je Kostenträger der gewählten Abrechnung eine Rechnung mit seinen Belegen; zum Ändern unter eigenem Namen speichern', 'TFRAME_VerordnungenRechnungsnummern_Liste', 0);
UPDATE `systab_reports` SET `Beschreibung` = 'Vorlage des Programms: je Kostenträger der gewählten Abrechnung eine Rechnung mit seinen Belegen; zum Ändern unter eigenem Namen speichern'
WHERE `Report_ID` = 'RP00000002' AND `Beschreibung` = 'Vorlage des Programms: Rechnung der gewählten Abrechnung an den Kostenträger mit ihren Belegen; zum Ändern unter eigenem Namen speichern';

-- Shipped earlier: the first text and the text before the debit collected was named.
INSERT INTO `systab_reports_data` (`Report_ID`, `Standort_ID`, `Report_Data`)
SELECT `Report_ID`, 0,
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
</QvReport>'
FROM `systab_reports` WHERE `Report_ID` = 'RP00000001' AND `Reportname` = 'Vertragsrechnung (Vorlage)'
    AND `FrameClassname` = 'TFRAME_VERTRAEGE_RECHNUNGEN' AND `Standort_ID` = 0
ON DUPLICATE KEY UPDATE `Report_Data` = IF(SHA2(`Report_Data`, 256) IN (
    '34825f8daa3b4c980a3d77c690912c463f2adc6958bedce901b8bd2de0a3c5db',
    'ba2afc44c27106ef2b939247ea23fd9e2ae85ef9d69d52b76cb61ff4c0e008bd'),
    VALUES(`Report_Data`), `Report_Data`);

-- Shipped earlier: the first text, one invoice per insurer, one invoice per billed IK with the
-- provider's IK only.
INSERT INTO `systab_reports_data` (`Report_ID`, `Standort_ID`, `Report_Data`)
SELECT `Report_ID`, 0,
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
</QvReport>'
FROM `systab_reports` WHERE `Report_ID` = 'RP00000002' AND `Reportname` = 'Kostenträgerrechnung (Vorlage)'
    AND `FrameClassname` = 'TFRAME_VerordnungenRechnungsnummern_Liste' AND `Standort_ID` = 0
ON DUPLICATE KEY UPDATE `Report_Data` = IF(SHA2(`Report_Data`, 256) IN (
    '59d97c39c12e68cab71ca4216ed7dcc9d4bcadac0da05c7c6110980586f53a63',
    'abbd8e465ea5ae74c8819fc9fcbf4240627c911b0eda5ad359de0aeba7c74c5a',
    '6b3be0b6e92a3d520f5625b34e1062377d4b526298393d9e1b8b58fa306df90f'),
    VALUES(`Report_Data`), `Report_Data`);
