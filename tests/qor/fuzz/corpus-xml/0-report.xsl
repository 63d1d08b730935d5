<?xml version="1.0" encoding="UTF-8"?>
<!-- Report of a folder: its files with size and date -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>
  <xsl:param name="minSize" select="1024"/>
  <xsl:template match="/">
    <html>
      <head><title>Report: <xsl:value-of select="*/@name"/></title></head>
      <body>
        <h1>Files of <xsl:value-of select="*/@name"/></h1>
        <table border="1">
          <tr><th>Name</th><th>Size</th><th>Modified</th></tr>
          <xsl:for-each select="//File[@fileSize &gt;= $minSize and @mimeType != '']">
            <xsl:sort select="@name" order="ascending"/>
            <tr>
              <td><a href="viewDoc.php?id={@ID}&amp;version=last"><xsl:value-of select="@name"/></a></td>
              <td align="right"><xsl:value-of select="format-number(@fileSize div 1024, '#,##0.0')"/>&#160;KB</td>
              <td><xsl:value-of select="@modified"/></td>
            </tr>
          </xsl:for-each>
        </table>
        <xsl:if test="count(//File) &lt; 1">
          <p><i>No files.</i></p>
        </xsl:if>
        <p>Total: <xsl:value-of select="count(//File)"/> files &#8212; &#169; Ledra</p>
      </body>
    </html>
  </xsl:template>
  <xsl:template match="description"><xsl:value-of select="."/></xsl:template>
</xsl:stylesheet>
