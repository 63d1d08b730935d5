<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="ISO-8859-1"/>
<xsl:key name="k" match="File" use="@owner"/>
<xsl:variable name="total" select="sum(//@fileSize)"/>
<xsl:template match="/"><html><body><xsl:apply-templates select="//Folder" mode="m"><xsl:sort select="@name"/></xsl:apply-templates>
<p><xsl:call-template name="n"><xsl:with-param name="v" select="$total"/></xsl:call-template></p></body></html></xsl:template>
<xsl:template match="Folder" mode="m"><h2><xsl:value-of select="@name"/></h2><xsl:for-each select="File"><xsl:sort select="@fileSize" data-type="number"/>
<p title="{@name}"><xsl:value-of select="count(key('k', @owner))"/></p></xsl:for-each></xsl:template>
<xsl:template name="n"><xsl:param name="v"/><xsl:value-of select="format-number($v div 1024, '#,##0.00')"/> KB</xsl:template>
</xsl:stylesheet>
